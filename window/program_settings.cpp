/*
 * Reads and writes three preferences, one key at a time, through a temporary QSettings built for
 * each call; nothing is cached here, so a getter sees what a setter stored before it.
 */
#include "window/program_settings.h"

#include <QSettings>

namespace settings {
namespace {

// ~/.config/transfer-speed/transfer-speed.conf
const QString kFolder = QStringLiteral("transfer-speed"), kFile = QStringLiteral("transfer-speed");

// These strings are the stored format: under a renamed key the old entry is not found and the
// getter falls back to its default.
const QString kHistoryRecorded = QStringLiteral("history/recorded");
const QString kOneAtATime = QStringLiteral("run/one_at_a_time");
const QString kLastDestinationFolder = QStringLiteral("paths/last_destination_folder");

}  // namespace

bool historyRecorded() { return QSettings(kFolder, kFile).value(kHistoryRecorded, true).toBool(); }

void setHistoryRecorded(bool recorded) { QSettings(kFolder, kFile).setValue(kHistoryRecorded, recorded); }

bool oneAtATime() { return QSettings(kFolder, kFile).value(kOneAtATime, false).toBool(); }

void setOneAtATime(bool oneAtATime) { QSettings(kFolder, kFile).setValue(kOneAtATime, oneAtATime); }

// Without a stored entry, value() gives an invalid QVariant, which toString() turns into an empty
// string.
QString lastDestinationFolder() { return QSettings(kFolder, kFile).value(kLastDestinationFolder).toString(); }

void setLastDestinationFolder(const QString& folder) {
    QSettings(kFolder, kFile).setValue(kLastDestinationFolder, folder);
}

}  // namespace settings

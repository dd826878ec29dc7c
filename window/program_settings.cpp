/*
 * Keeps one yes-or-no setting in the user's configuration through a QSettings object made for each
 * call; a value never stored reads as true.
 */
#include "window/program_settings.h"

#include <QSettings>

namespace settings {
namespace {

// ~/.config/transfer-speed/transfer-speed.conf
const QString kFolder = QStringLiteral("transfer-speed"), kFile = QStringLiteral("transfer-speed");

const QString kHistoryRecorded = QStringLiteral("history/recorded");

}  // namespace

bool historyRecorded() { return QSettings(kFolder, kFile).value(kHistoryRecorded, true).toBool(); }

void setHistoryRecorded(bool recorded) {
    QSettings(kFolder, kFile).setValue(kHistoryRecorded, recorded);
}

}  // namespace settings

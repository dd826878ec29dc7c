#pragma once
// What the window keeps between starts (QSettings, in the user's configuration folder).
#include <QString>

namespace settings {

// Whether the window's runs are kept in the history of runs and compared with it; on unless the
// user turned it off.
bool historyRecorded();
void setHistoryRecorded(bool recorded);

// Whether a folder's files are copied one at a time, as other copiers copy them, instead of
// several in flight at once; off unless the user turned it on.
bool oneAtATime();
void setOneAtATime(bool oneAtATime);

// The folder of the destination last chosen in its dialog, where the dialog opens while the
// destination's box is empty; empty where none was chosen yet.
QString lastDestinationFolder();
void setLastDestinationFolder(const QString& folder);

}  // namespace settings

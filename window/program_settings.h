#pragma once
// What the window keeps between starts (QSettings, in the user's configuration folder).

namespace settings {

// Whether the window's runs are kept in the history of runs and compared with it; on unless the
// user turned it off.
bool historyRecorded();
void setHistoryRecorded(bool recorded);

}  // namespace settings

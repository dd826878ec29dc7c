#pragma once
// A stored run as a row of the history's table, the same in `transfer-speed --history` and in
// the window's list: its number, local time, both ends, size (a folder's with its file count),
// the rate and the sustained rate it printed (on the shown clock), and its outcome.
#include <string>
#include <vector>

#include "measure/history/history.h"

namespace measure {

// Under measure::messages::kHistoryColumns, a field each; a damaged run's figures blank and its
// outcome "破損". The fields are as stored: a front end quotes them for a terminal.
std::vector<std::string> historyRow(const StoredRun& run);

// "完了", "中止", "失敗" ...: a stored outcome as the table says it.
const char* outcomeText(Outcome outcome);

}  // namespace measure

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

// Under measure::messages::kHistoryListColumns, the window's list: the table's fields with both
// paths (from the run's folder where kept) after the time, and both drives last, "-" where an
// end's drive is not known: a drive's column never holds a path.
std::vector<std::string> historyListRow(const StoredRun& run);

// After the table's fields in its CSV (cli::texts::kHistoryRawColumns): the bytes, the seconds at
// the clock's full resolution, the rate and the sustained rate on that clock in bits per second,
// the file count of a folder, as plain numbers, blank where the run has none; then both paths.
std::vector<std::string> historyRawFields(const StoredRun& run);

// "完了", "中止", "失敗" ...: a stored outcome as the table says it.
const char* outcomeText(Outcome outcome);

}  // namespace measure

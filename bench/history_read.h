#pragma once
// The comparison's read of a long history: how long the earlier runs on the same drives take to
// be read when there are many of them, against its goal.
#include <string>

namespace bench {

// Makes a history of kHistoryRuns runs on the same drives in a temporary folder under `folder`,
// times the comparison's read `runs` times and prints the row with its median; the folder goes.
void printHistoryRead(const std::string& folder, int runs);

}  // namespace bench

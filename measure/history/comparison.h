#pragma once
// How a copy compares with the earlier ones on the same drives: the newest of them, and from
// three on, their spread.
#include <optional>
#include <string>
#include <vector>

#include "measure/history/history.h"

namespace measure {

struct Comparison {
    std::optional<StoredRun> previous;  // the newest earlier copy on the same drives
    double changePercent = 0;           // this copy's rate against it
    std::size_t runs = 0;               // the earlier copies on the same drives
    double median = 0, minimum = 0, maximum = 0;  // of their rates, from three on
};

// Of `earlier` as History::sameDrives gives them, the damaged ones left out; nothing where
// there are none.
std::optional<Comparison> compare(const std::vector<StoredRun>& earlier, double bitsPerSecond);

// "前回 (2026-12-20 21:15): 104.86 Mbps → 今回 +12 %", then from three earlier runs on
// "同じドライブでの過去 3 回: 中央値 … / 最小 … / 最大 …". The time is the local one.
std::vector<std::string> comparisonLines(const Comparison& comparison);

// A stored UTC time ("2026-12-21T05:20:00Z") as this machine's local date and time ("2026-12-21 14:20").
std::string localTimeText(const std::string& atUtc);

}  // namespace measure

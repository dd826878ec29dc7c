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
    double previousBitsPerSecond = 0;   // its rate, as comparedRate gives it
    double changePercent = 0;           // this copy's rate against it
    std::size_t runs = 0;               // the earlier copies on the same drives
    // Of their rates, from three on; the median that of their median run (medianIndex), as the
    // command line's --repeat takes it.
    double median = 0, minimum = 0, maximum = 0;
};

// The rate an earlier run is compared by: the one place that says which of its kept figures.
double comparedRate(const StoredRun& run);

// Of the rates of the earlier copies, newest first, against `shownBitsPerSecond` (the new
// copy's rate as its results show it); nothing for no earlier copies. `previous` is left empty.
std::optional<Comparison> compareRates(const std::vector<double>& earlierRates, double shownBitsPerSecond);

// Of `earlier` as History::sameDrives gives them, the damaged ones left out, by comparedRate;
// nothing where there are none.
std::optional<Comparison> compare(const std::vector<StoredRun>& earlier, double shownBitsPerSecond);

// "前回 (2026-12-20 21:15): 104.86 Mbps → 今回 +12 %", then from three earlier runs on
// "同じドライブでの過去 3 回: 中央値 … / 最小 … / 最大 …". The time is the local one.
std::vector<std::string> comparisonLines(const Comparison& comparison);

// A stored UTC time ("2026-12-21T05:20:00Z") as this machine's local date and time ("2026-12-21 14:20").
std::string localTimeText(const std::string& atUtc);

}  // namespace measure

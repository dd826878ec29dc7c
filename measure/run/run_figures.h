#pragma once
// The figures of one run, worked out once when the run ends and read from here by every text,
// the JSON, the metrics and the history, so that a run shows one number wherever it is read.
// Two clocks stand side by side: the shown one (the copy's time in whole milliseconds, as the
// texts print it, and the rate over it) for everything a person reads, and the full resolution
// of the steady clock for what scripts and Prometheus read (the JSON's seconds and
// bits_per_second, and the metrics, which are those over 8).
#include <cstdint>
#include <optional>
#include <vector>

#include "measure/copy/tree_counts.h"

namespace measure {

struct RunRecord;

struct RunFigures {
    std::uint64_t bytes = 0;  // what the copy moved, once complete; else the source's size as looked up
    double shownSeconds = 0;  // the copy's time in whole milliseconds; 0 without a copy
    double seconds = 0;       // the copy's time at the clock's full resolution; 0 without a copy
    // bytes × 8 over shownSeconds: the rate every text rounds, and by which the median run of a
    // series and a comparison with earlier runs are taken; none without a complete copy or
    // without time.
    std::optional<double> shownBitsPerSecond;
    // bytes × 8 over seconds; none without a complete copy or without time.
    std::optional<double> bitsPerSecond;
    // What reached the destination over shownSeconds: the results' rate, also of a copy that
    // failed part way (of a complete copy, shownBitsPerSecond); none without time.
    std::optional<double> reachedShownBitsPerSecond;
    // The rate of the copy's second phase where it changed speed; none where it did not (one
    // phase, or too short for phases): the sustained rate is then the copy's own.
    std::optional<double> lastPhaseBitsPerSecond;
    // Over the slowest and the fastest one-second span of the course; where it has phases.
    std::optional<double> slowestSecondBitsPerSecond, fastestSecondBitsPerSecond;
    double stalledSeconds = 0;  // all the time the copy stood still

    // Of a folder: what the copy made, once complete; else what the walk before it counted.
    std::optional<TreeCounts> tree;
    // Of a folder's complete copy with time: its files over shownSeconds.
    std::optional<double> filesPerSecond;
    // Of the same: the time each file took beyond its data, shownSeconds less what its bytes take
    // at the copy's data rate (its fastest one-second span), over the count. None where the course
    // is too short to have that span, since the data's time cannot be told from the files' then;
    // of files without data, the whole time over the count.
    std::optional<double> perFileSeconds;

    // The sustained rate on each clock: the last phase's where there were two, else the copy's own.
    std::optional<double> shownSustainedBitsPerSecond() const {
        return lastPhaseBitsPerSecond ? lastPhaseBitsPerSecond : shownBitsPerSecond;
    }
    std::optional<double> sustainedBitsPerSecond() const {
        return lastPhaseBitsPerSecond ? lastPhaseBitsPerSecond : bitsPerSecond;
    }
};

// The figures of `run` as it ended.
RunFigures figuresOf(const RunRecord& run);

// The index of the median of `rates` (those of the runs of a series, in their order): of an even
// count, the slower of the middle two, since a median run gives one real run's figures (its
// sustained rate, its stalls, its read-back). Ties keep the earlier run. None for no rates.
std::optional<std::size_t> medianIndex(const std::vector<double>& rates);

// The median run of `runs` (copied and measured) by their shown rates, as medianIndex takes it;
// none for no runs. Every figure said of a series is this run's.
const RunRecord* medianRun(const std::vector<RunRecord>& runs);

}  // namespace measure

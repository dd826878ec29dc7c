#pragma once
// The measured runs of one command, and the spread of their times and rates.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "measure/copy/file_copy.h"
#include "measure/course/phases.h"
#include "measure/course/rate.h"
#include "measure/course/trace_point.h"
#include "measure/run/limiting_side.h"
#include "measure/run/read_back.h"
#include "measure/run/transfer_run.h"

namespace cli {

struct RunRecord {
    double bytes = 0;           // the source's size, as the rate counts it
    double seconds = 0;         // the clock the window shows
    double elapsedSeconds = 0;  // the same span at the steady clock's full resolution
    std::string timeText{}, rateText{};
    measure::CopyResult copy{};   // how the data moved: its method, fallbacks and windowing
    std::vector<measure::TracePoint> course{};  // bytes on the drive over the copy's seconds
    measure::CourseAnalysis analysis{};          // of the course: its phases, slowest and fastest second
    std::optional<measure::ReadBack> verified{};  // with --verify: the copy read back
    std::optional<measure::SidesAlone> sides{};   // with --split: each side alone, before the copy
    std::optional<measure::LimitingSide> limitedBy{};  // and which of them limits the copy, if the figures say

    // Of a run that copied and measured, whose time is never zero.
    double bitsPerSecond() const { return measure::bitsPerSecondOrZero(bytes, seconds); }
    double elapsedBitsPerSecond() const { return measure::bitsPerSecondOrZero(bytes, elapsedSeconds); }
};

struct Spread {
    double median = 0, minimum = 0, maximum = 0;
};

// Of at least one value; the median of an even count is the mean of the middle two.
Spread spreadOf(std::vector<double> values);

// The lines after repeated runs: a heading, then the spread of the times and of the rates, in
// the texts the window uses.
void printSummary(std::ostream& out, const std::vector<RunRecord>& runs);

// The heading of one of several runs.
std::string runHeading(unsigned number);

}  // namespace cli

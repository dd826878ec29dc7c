#pragma once
// What the chart of a copy's course shows, worked out here once for every drawing of it: the
// rate over time, each phase as a level line, each stall as a band behind them, an earlier copy's
// course behind it all where one is drawn, both axes with their ticks, labels and titles, and
// the legend's names. The drawing only maps these values onto its area.
#include <string>
#include <vector>

#include "measure/course/phases.h"
#include "measure/course/course_point.h"
#include "measure/text/separators.h"

namespace measure {

struct ChartTick {
    double value = 0;   // seconds, or bits per second
    std::string label;  // in the axis's unit
};

// From 0 to `max`, ticked from 0 at a step of 1, 2 or 5 times a power of ten.
struct ChartAxis {
    double max = 0;
    double step = 0;
    std::vector<ChartTick> ticks;
    std::string title;
};

struct RatePoint {
    double seconds = 0;
    double bitsPerSecond = 0;

    bool operator==(const RatePoint&) const = default;
};

// A phase, drawn level from fromSeconds to toSeconds.
struct ChartSegment {
    double fromSeconds = 0;
    double toSeconds = 0;
    double bitsPerSecond = 0;
};

// A stall, drawn as a band across the plot's height from fromSeconds to toSeconds.
struct ChartSpan {
    double fromSeconds = 0;
    double toSeconds = 0;
};

struct ChartModel {
    ChartAxis time;  // to the course's last second
    ChartAxis rate;  // to the first tick at or above the highest rate drawn
    std::vector<RatePoint> rates;
    std::vector<ChartSegment> phases;
    std::vector<ChartSpan> stalls;  // largest first, as the analysis gives them
    // An earlier copy's line, drawn behind (see drawBehind): at most the rate axis's top.
    std::vector<RatePoint> earlier;
    // What the two lines are, for a legend: phaseLine only where phases are drawn.
    std::string rateLine, phaseLine;

    // Too short to have a course (see analyseCourse): the titles only, nothing to draw on them.
    bool empty() const { return rates.empty(); }
};

// The line's rate at a point is that over the half second around it, or over a twentieth of the
// copy's time for a copy of under a second; at either end of the course the window is moved in
// to lie within it. The course's own steps would read as noise (a report every 50 to 250 ms), or
// as spikes where two reports come microseconds apart. It is taken at evenly spread times, half
// a window or a tenth of a second apart, whichever is less (at most 2,000 of them over a long
// copy), not at the course's points, so that a stall without reports reaches zero.
inline constexpr double kRateWindowSeconds = 0.5;
inline constexpr int kShortCopyWindows = 20;
inline constexpr double kRateSpacingSeconds = 0.1;
inline constexpr int kMostRatePoints = 2000;

// The window the rate of a course of `seconds` is taken over.
double rateWindowSeconds(double seconds);

// The line of a course as its chart draws it, for drawing it behind another's (see drawBehind).
std::vector<RatePoint> chartRates(const std::vector<CoursePoint>& course);

// `course` and `analysis` as analyseCourse takes and gives them. The axes are divided into at
// most about `timeIntervals` and `rateIntervals` steps, as many as the drawing has room for.
ChartModel chartModel(const std::vector<CoursePoint>& course, const CourseAnalysis& analysis, int timeIntervals = 8,
                      int rateIntervals = 5, const Separators& separators = currentSeparators());

// The same for a course of any length: one too short for phases (see analyseCourse) is still
// drawn with its stalls, without a phase line (nor its name in the legend). Empty only without
// two points a time apart.
ChartModel anyLengthChartModel(const std::vector<CoursePoint>& course, const CourseAnalysis& analysis,
                               int timeIntervals = 8, int rateIntervals = 5,
                               const Separators& separators = currentSeparators());

// Draws `earlier` (as chartRates gives it) behind a model that is drawn (not empty): the time
// axis reaches its end too, but the rate axis stays the model's own, so that a far faster earlier
// copy cannot flatten the one shown; its line is cut at the axis's top.
void drawBehind(ChartModel& model, const std::vector<RatePoint>& earlier, int timeIntervals = 8,
                const Separators& separators = currentSeparators());

// The smallest of 1, 2 and 5 times a power of ten that divides `range` (> 0) into at most
// `intervals` (≥ 1) steps.
double niceStep(double range, int intervals);

struct RateUnit {
    double bitsPerSecond;  // one of the unit
    const char* name;      // "bps", "Kbps", "Mbps" or "Gbps"
};

// The largest decimal unit the rate reaches, as the results' rate text chooses it.
RateUnit rateUnit(double bitsPerSecond);

}  // namespace measure

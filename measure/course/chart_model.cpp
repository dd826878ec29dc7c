#include "measure/course/chart_model.h"

#include <algorithm>
#include <cmath>

#include "measure/course/course_reading.h"
#include "measure/course/rate.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

// Ticks end at the axis's end; the slack lets a last tick that lands on it by rounding count.
constexpr double kSlack = 1e-9;

std::vector<RatePoint> smoothedRates(const std::vector<CoursePoint>& course, double duration) {
    const double window = rateWindowSeconds(duration);
    const double spacing = std::min(kRateSpacingSeconds, window / 2);
    const int intervals = std::clamp(int(std::ceil(duration / spacing - kSlack)), 1, kMostRatePoints - 1);
    std::vector<RatePoint> rates;
    rates.reserve(std::size_t(intervals) + 1);
    for (int i = 0; i <= intervals; ++i) {
        const double t = duration * i / intervals;
        // Moved in at either end, so that no rate is taken over less than the window.
        const double from = std::clamp(t - window / 2, 0.0, std::max(0.0, duration - window));
        const double to = std::min(duration, from + window);
        rates.push_back({t, rateBetween(course, from, to)});
    }
    return rates;
}

// The time's ticks are labelled to a hundredth of a second: a finer step would label two
// ticks alike.
double timeStep(double seconds, int intervals) { return std::max(niceStep(seconds, intervals), 0.01); }

double courseSeconds(const std::vector<CoursePoint>& course) { return course.size() < 2 ? 0 : course.back().seconds; }

// From 0 to the axis's end; `label` writes a tick's value.
template <typename Label>
void tick(ChartAxis& axis, double step, Label label) {
    axis.step = step;
    const int steps = int(std::floor(axis.max / axis.step + kSlack));
    for (int i = 0; i <= steps; ++i) axis.ticks.push_back({i * axis.step, label(i * axis.step)});
}

}  // namespace

double niceStep(double range, int intervals) {
    if (!(range > 0) || intervals < 1) return 1;
    const double least = range / intervals;
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double mantissa : {1.0, 2.0, 5.0})
        if (mantissa * power >= least * (1 - kSlack)) return mantissa * power;
    return 10 * power;
}

RateUnit rateUnit(double bitsPerSecond) {
    static const RateUnit units[] = {{1e9, "Gbps"}, {1e6, "Mbps"}, {1e3, "Kbps"}};
    for (const RateUnit& unit : units)
        if (bitsPerSecond >= unit.bitsPerSecond) return unit;
    return {1, "bps"};
}

double rateWindowSeconds(double seconds) {
    return seconds < 2 * kRateWindowSeconds ? seconds / kShortCopyWindows : kRateWindowSeconds;
}

std::vector<RatePoint> chartRates(const std::vector<CoursePoint>& course) {
    const double duration = courseSeconds(course);
    return duration > 0 ? smoothedRates(course, duration) : std::vector<RatePoint>{};
}

namespace {

ChartModel modelOf(const std::vector<CoursePoint>& course, const CourseAnalysis& analysis, int timeIntervals,
                   int rateIntervals, const Separators& separators, bool anyLength) {
    ChartModel model;
    model.time.title = messages::kChartTimeTitle;
    const double duration = courseSeconds(course);
    model.rateLine =
        rateWindowSeconds(duration) < kRateWindowSeconds ? messages::kChartShortRateLine : messages::kChartRateLine;
    // Too short to split into phases, the copy is still drawn where asked, without a phase line.
    const bool drawnAnyway = anyLength && analysis.phases.empty();
    model.rates = chartRates(course);
    for (const Phase& phase : analysis.phases)
        model.phases.push_back({phase.fromSeconds, phase.toSeconds, phase.bitsPerSecond});
    for (const Stall& stall : analysis.stalls) model.stalls.push_back({stall.fromSeconds, stall.toSeconds});
    double highest = 0;
    for (const RatePoint& p : model.rates) highest = std::max(highest, p.bitsPerSecond);
    for (const ChartSegment& phase : model.phases) highest = std::max(highest, phase.bitsPerSecond);
    // Known before the course is long enough to draw, so that the title stays as it grows.
    const RateUnit unit = rateUnit(highest);
    model.rate.title = std::string(messages::kChartRateTitle) + unit.name + messages::kChartRateTitleEnd;
    // A copy that moved no data (a folder of empty files) has no rate to draw.
    const bool moved = !course.empty() && course.back().bytes > course.front().bytes;
    if ((model.phases.empty() && !drawnAnyway) || model.rates.empty() || !moved) {
        model.rates.clear();
        model.phases.clear();
        model.stalls.clear();
        return model;
    }
    if (!model.phases.empty()) model.phaseLine = messages::kChartPhaseLine;

    model.time.max = duration;
    tick(model.time, timeStep(duration, timeIntervals),
         [&](double seconds) { return numberText(seconds, separators); });
    // A course that moved data only to stall at once still gets an axis, of one bit per second.
    const double top = highest > 0 ? highest : 1;
    const double step = niceStep(top, rateIntervals);
    model.rate.max = std::ceil(top / step - kSlack) * step;
    tick(model.rate, step, [&](double bits) { return numberText(bits / unit.bitsPerSecond, separators); });
    return model;
}

}  // namespace

ChartModel chartModel(const std::vector<CoursePoint>& course, const CourseAnalysis& analysis, int timeIntervals,
                      int rateIntervals, const Separators& separators) {
    return modelOf(course, analysis, timeIntervals, rateIntervals, separators, false);
}

ChartModel anyLengthChartModel(const std::vector<CoursePoint>& course, const CourseAnalysis& analysis,
                               int timeIntervals, int rateIntervals, const Separators& separators) {
    return modelOf(course, analysis, timeIntervals, rateIntervals, separators, true);
}

void drawBehind(ChartModel& model, const std::vector<RatePoint>& earlier, int timeIntervals,
                const Separators& separators) {
    if (model.empty() || earlier.empty()) return;
    const double seconds = earlier.back().seconds;
    if (seconds > model.time.max) {
        model.time.max = seconds;
        model.time.ticks.clear();
        tick(model.time, timeStep(seconds, timeIntervals), [&](double at) { return numberText(at, separators); });
    }
    model.earlier = earlier;
    for (RatePoint& p : model.earlier) p.bitsPerSecond = std::min(p.bitsPerSecond, model.rate.max);
}

}  // namespace measure

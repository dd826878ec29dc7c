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
    const int intervals = std::clamp(int(std::ceil(duration / kRateSpacingSeconds - kSlack)), 1, kMostRatePoints - 1);
    std::vector<RatePoint> rates;
    rates.reserve(std::size_t(intervals) + 1);
    for (int i = 0; i <= intervals; ++i) {
        const double t = duration * i / intervals;
        const double from = std::max(0.0, t - kRateWindowSeconds / 2);
        const double to = std::min(duration, t + kRateWindowSeconds / 2);
        rates.push_back({t, rateBetween(course, from, to)});
    }
    return rates;
}

// A short course as it was reported: level from each point to the next, at the rate between them.
std::vector<RatePoint> stepRates(const std::vector<CoursePoint>& course) {
    std::vector<RatePoint> rates;
    for (std::size_t i = 1; i < course.size(); ++i) {
        const CoursePoint &from = course[i - 1], &to = course[i];
        const std::optional<double> rate = bitsPerSecond(double(to.bytes - from.bytes), to.seconds - from.seconds);
        if (!rate) continue;
        rates.push_back({from.seconds, *rate});
        rates.push_back({to.seconds, *rate});
    }
    return rates;
}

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

namespace {

ChartModel modelOf(const std::vector<CoursePoint>& course, const CourseAnalysis& analysis, int timeIntervals,
                   int rateIntervals, const Separators& separators, bool anyLength) {
    ChartModel model;
    model.rateLine = messages::kChartRateLine;
    model.phaseLine = messages::kChartPhaseLine;
    model.time.title = messages::kChartTimeTitle;
    const double duration = course.size() < 2 ? 0 : course.back().seconds;
    // Too short to split into phases, the copy is still drawn: over the usual half-second window
    // where it spans two of them, else each report's step at its own rate, as the legend says.
    const bool drawnAnyway = anyLength && analysis.phases.empty();
    const bool stepped = drawnAnyway && duration < 2 * kRateWindowSeconds;
    if (stepped) model.rateLine = messages::kChartStepRateLine;
    if (duration > 0) model.rates = stepped ? stepRates(course) : smoothedRates(course, duration);
    for (const Phase& phase : analysis.phases)
        model.phases.push_back({phase.fromSeconds, phase.toSeconds, phase.bitsPerSecond});
    for (const Stall& stall : analysis.stalls) model.stalls.push_back({stall.fromSeconds, stall.toSeconds});
    double highest = 0;
    for (const RatePoint& p : model.rates) highest = std::max(highest, p.bitsPerSecond);
    for (const ChartSegment& phase : model.phases) highest = std::max(highest, phase.bitsPerSecond);
    // Known before the course is long enough to draw, so that the title stays as it grows.
    const RateUnit unit = rateUnit(highest);
    model.rate.title = std::string(messages::kChartRateTitle) + unit.name + messages::kChartRateTitleEnd;
    if ((model.phases.empty() && !drawnAnyway) || model.rates.empty()) {
        model.rates.clear();
        model.phases.clear();
        model.stalls.clear();
        return model;
    }

    model.time.max = duration;
    tick(model.time, niceStep(duration, timeIntervals),
         [&](double seconds) { return numberText(seconds, separators); });
    // A copy that moved nothing still gets an axis, of one bit per second.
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

void widenAxes(ChartModel& model, double seconds, double bitsPerSecond, int timeIntervals, int rateIntervals,
               const Separators& separators) {
    if (model.empty()) return;
    if (seconds > model.time.max) {
        model.time.max = seconds;
        model.time.ticks.clear();
        tick(model.time, niceStep(seconds, timeIntervals), [&](double at) { return numberText(at, separators); });
    }
    if (bitsPerSecond > model.rate.max) {
        double highest = 0;
        for (const RatePoint& p : model.rates) highest = std::max(highest, p.bitsPerSecond);
        for (const ChartSegment& phase : model.phases) highest = std::max(highest, phase.bitsPerSecond);
        const RateUnit unit = rateUnit(highest);
        const double step = niceStep(bitsPerSecond, rateIntervals);
        model.rate.max = std::ceil(bitsPerSecond / step - kSlack) * step;
        model.rate.ticks.clear();
        tick(model.rate, step, [&](double bits) { return numberText(bits / unit.bitsPerSecond, separators); });
    }
}

}  // namespace measure

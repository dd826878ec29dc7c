#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "measure/course/chart_model.h"
#include "synthetic_course.h"

using namespace measure;

namespace {

const Separators kC{",", "."};

// A course at one rate, reported every quarter second, and its chart.
std::vector<CoursePoint> steady(double bytesPerSecond, double seconds) {
    std::vector<CoursePoint> course;
    for (int i = 0; i * 0.25 < seconds; ++i) course.push_back({i * 0.25, std::uint64_t(i * 0.25 * bytesPerSecond)});
    course.push_back({seconds, std::uint64_t(seconds * bytesPerSecond)});
    return course;
}

ChartModel chart(const std::vector<CoursePoint>& course) { return chartModel(course, analyseCourse(course), 8, 5, kC); }
ChartModel anyLengthChart(const std::vector<CoursePoint>& course) {
    return anyLengthChartModel(course, analyseCourse(course), 8, 5, kC);
}

// A short copy as a fast drive reports it: every `every` seconds nothing new, then a few
// microseconds later all that came meanwhile, and a last report at the end.
std::vector<CoursePoint> inBursts(double bytesPerSecond, double seconds, double every) {
    std::vector<CoursePoint> course{{0, 0}};
    for (double t = every; t < seconds; t += every) {
        course.push_back({t, course.back().bytes});
        course.push_back({t + 5e-6, std::uint64_t(t * bytesPerSecond)});
    }
    course.push_back({seconds, std::uint64_t(seconds * bytesPerSecond)});
    return course;
}

double highest(const std::vector<RatePoint>& rates) {
    double most = 0;
    for (const RatePoint& p : rates) most = std::max(most, p.bitsPerSecond);
    return most;
}

std::vector<std::string> labels(const ChartAxis& axis) {
    std::vector<std::string> out;
    for (const ChartTick& t : axis.ticks) out.push_back(t.label);
    return out;
}

// The line's rate at the time nearest `seconds`.
double rateAt(const ChartModel& model, double seconds) {
    return std::min_element(model.rates.begin(), model.rates.end(),
                            [&](const RatePoint& a, const RatePoint& b) {
                                return std::abs(a.seconds - seconds) < std::abs(b.seconds - seconds);
                            })
        ->bitsPerSecond;
}

}  // namespace

TEST(ChartModel, NiceStepsAreOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        double range;
        int intervals;
        double step;
    } cases[] = {
        {10, 5, 2},     {8, 8, 1},       {9, 8, 2},        {7.3, 8, 1},     {45, 8, 10},
        {3600, 8, 500}, {0.4, 4, 0.1},   {0.9, 4, 0.5},    {1000, 5, 200},  {100, 1, 100},
        {8e8, 5, 2e8},  {9.5e8, 5, 2e8}, {1.01e9, 5, 5e8}, {3e10, 5, 1e10}, {1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(niceStep(c.range, c.intervals), c.step) << c.range << " in " << c.intervals;
}

TEST(ChartModel, TheUnitIsTheLargestTheHighestRateReaches) {
    struct Case {
        double bitsPerSecond;
        std::string unit;
    } cases[] = {{0, "bps"},    {999, "bps"},  {1000, "Kbps"}, {999999, "Kbps"},
                 {1e6, "Mbps"}, {8e8, "Mbps"}, {1e9, "Gbps"},  {4.2e10, "Gbps"}};
    for (const Case& c : cases) EXPECT_EQ(rateUnit(c.bitsPerSecond).name, c.unit) << c.bitsPerSecond;
}

// The rate axis from 0 to the first tick at or above the highest rate, labelled in its unit.
TEST(ChartModel, RateAxisTitleTicksAndTop) {
    struct Case {
        double bytesPerSecond;
        std::string title;
        std::vector<std::string> labels;
        double top;
    } cases[] = {
        {100, "転送速度 (bps)", {"0", "200", "400", "600", "800"}, 800},
        {2000, "転送速度 (Kbps)", {"0", "5", "10", "15", "20"}, 2e4},
        {40e6, "転送速度 (Mbps)", {"0", "100", "200", "300", "400"}, 4e8},
        {150e6, "転送速度 (Gbps)", {"0", "0.5", "1", "1.5"}, 1.5e9},
    };
    for (const Case& c : cases) {
        const ChartModel model = chart(steady(c.bytesPerSecond, 4));
        EXPECT_EQ(model.rate.title, c.title) << c.bytesPerSecond;
        EXPECT_EQ(labels(model.rate), c.labels) << c.bytesPerSecond;
        EXPECT_DOUBLE_EQ(model.rate.max, c.top) << c.bytesPerSecond;
    }
}

// The time axis ends with the copy; its ticks stop at or before that end.
TEST(ChartModel, TimeAxisEndsWithTheCopy) {
    struct Case {
        double seconds;
        double step;
        std::string lastLabel;
        std::size_t ratePoints;
    } cases[] = {
        {8, 1, "8", 81},
        {7.3, 1, "7", 74},
        {45, 10, "40", 451},
        {3600, 500, "3,500", 2000},  // a long copy: no more points than the drawing can use
        // A copy of hundredths of a second: no step finer than the labels' hundredths, which
        // would label two ticks alike.
        {0.04, 0.01, "0.04", 0},
    };
    for (const Case& c : cases) {
        const ChartModel model =
            c.seconds < 3 ? anyLengthChart(steady(50e6, c.seconds)) : chart(steady(50e6, c.seconds));
        EXPECT_EQ(model.time.title, "経過時間 (秒)");
        EXPECT_DOUBLE_EQ(model.time.max, c.seconds);
        EXPECT_DOUBLE_EQ(model.time.step, c.step);
        EXPECT_EQ(model.time.ticks.front().label, "0");
        EXPECT_EQ(model.time.ticks.back().label, c.lastLabel) << c.seconds;
        if (c.ratePoints) {
            EXPECT_EQ(model.rates.size(), c.ratePoints) << c.seconds;
        }
        for (std::size_t i = 1; i < model.time.ticks.size(); ++i)
            EXPECT_NE(model.time.ticks[i].label, model.time.ticks[i - 1].label) << c.seconds;
        EXPECT_DOUBLE_EQ(model.rates.back().seconds, c.seconds);
    }
}

// 100 MB/s for 4 s, then 25 MB/s: the line at both rates, passing between them over the half
// second around the change, and one level segment for each phase.
TEST(ChartModel, ACopyThatSlowsDown) {
    std::vector<CoursePoint> course;
    for (int s = 0; s <= 8; ++s)
        course.push_back({double(s), std::uint64_t(s <= 4 ? s * 100e6 : 400e6 + (s - 4) * 25e6)});
    const ChartModel model = chart(course);
    ASSERT_EQ(model.phases.size(), 2u);
    EXPECT_DOUBLE_EQ(model.phases[0].fromSeconds, 0);
    EXPECT_DOUBLE_EQ(model.phases[0].toSeconds, 4);
    EXPECT_DOUBLE_EQ(model.phases[0].bitsPerSecond, 800e6);
    EXPECT_DOUBLE_EQ(model.phases[1].fromSeconds, 4);
    EXPECT_DOUBLE_EQ(model.phases[1].toSeconds, 8);
    EXPECT_DOUBLE_EQ(model.phases[1].bitsPerSecond, 200e6);
    EXPECT_DOUBLE_EQ(rateAt(model, 0), 800e6);
    EXPECT_DOUBLE_EQ(rateAt(model, 2), 800e6);
    EXPECT_DOUBLE_EQ(rateAt(model, 3.7), 800e6);
    EXPECT_DOUBLE_EQ(rateAt(model, 4), 500e6);
    EXPECT_DOUBLE_EQ(rateAt(model, 4.3), 200e6);
    EXPECT_DOUBLE_EQ(rateAt(model, 8), 200e6);
    EXPECT_EQ(labels(model.rate), (std::vector<std::string>{"0", "200", "400", "600", "800"}));
    EXPECT_EQ(model.rateLine, "転送速度 (0.5 秒平均)");
    EXPECT_EQ(model.phaseLine, "区間の平均");
}

// No report came for two seconds: the line drops to zero between the reports around it, over
// the stall's band.
TEST(ChartModel, AStallWithoutReportsReachesZero) {
    const std::vector<CoursePoint> course{{0, 0},           {1, 100'000'000}, {2, 200'000'000},
                                          {4, 200'000'000}, {5, 300'000'000}, {6, 400'000'000}};
    const ChartModel model = chart(course);
    EXPECT_DOUBLE_EQ(rateAt(model, 3), 0);
    EXPECT_DOUBLE_EQ(rateAt(model, 1), 800e6);
    ASSERT_EQ(model.stalls.size(), 1u);
    EXPECT_DOUBLE_EQ(model.stalls[0].fromSeconds, 2);
    EXPECT_DOUBLE_EQ(model.stalls[0].toSeconds, 4);
}

// Under three seconds there is no course to show, but the titles stay, the unit already the one
// the course so far reaches.
TEST(ChartModel, TooShortACopyHasTheTitlesOnly) {
    const std::vector<CoursePoint> stalled{{0, 0}, {0.5, 50'000'000}, {2, 50'000'000}, {2.5, 100'000'000}};
    for (const std::vector<CoursePoint>& course : {steady(40e6, 2.9), stalled, std::vector<CoursePoint>{{0, 0}}, {}}) {
        const ChartModel model = chart(course);
        EXPECT_TRUE(model.empty());
        EXPECT_TRUE(model.phases.empty() && model.stalls.empty());
        EXPECT_TRUE(model.time.ticks.empty() && model.rate.ticks.empty());
        EXPECT_EQ(model.time.title, "経過時間 (秒)");
    }
    // A folder of empty files moves no data: drawn at any length, it still has no rate to draw.
    EXPECT_TRUE(anyLengthChart({{0, 0}, {0.02, 0}, {0.04, 0}}).empty());
    EXPECT_EQ(chart(steady(40e6, 2.9)).rate.title, "転送速度 (Mbps)");
    EXPECT_EQ(chart({}).rate.title, "転送速度 (bps)");
}

// A copy of under a second, reported in bursts microseconds apart (as from memory or a fast SSD),
// or unevenly: no point of its line, nor the axis, far above its average.
TEST(ChartModel, AShortCopyDrawsNoSpikes) {
    struct Case {
        const char* name;
        std::vector<CoursePoint> course;
    } cases[] = {
        {"0.75 s at 2.29 Gbps", inBursts(2.29e9 / 8, 0.75, 0.05)},
        {"64 MiB at 7 Gbps", inBursts(7e9 / 8, 64 * 1048576 * 8 / 7e9, 0.005)},
        {"0.4 s reported unevenly", testsupport::makeCourse({{0.4, 200e6}}, 0.5)},
    };
    for (const Case& c : cases) {
        const ChartModel model = anyLengthChart(c.course);
        const double average = double(c.course.back().bytes) * 8 / c.course.back().seconds;
        ASSERT_FALSE(model.empty()) << c.name;
        EXPECT_LE(highest(model.rates), 3 * average) << c.name;
        EXPECT_LE(model.rate.max, 4 * average) << c.name;
        EXPECT_EQ(model.rateLine, "転送速度 (所要時間の 1/20 の平均)") << c.name;
    }
}

// The earlier copy behind: the time axis reaches its end, the rate axis stays the shown copy's
// own, and a faster earlier copy is cut at its top.
TEST(ChartModel, AnEarlierCopyIsDrawnToTheShownCopysScale) {
    const ChartModel alone = chart(steady(40e6, 4));  // 320 Mbps, to 400 Mbps
    struct Case {
        const char* name;
        std::vector<CoursePoint> earlier;
        double timeMax;
        bool cut;
    } cases[] = {
        {"20 times as fast, shorter", steady(800e6, 2), 4, true},
        {"20 times as fast, longer", steady(800e6, 6), 6, true},
        {"slower", steady(20e6, 3), 4, false},
        {"0.75 s at memory speed", inBursts(7e9 / 8, 0.75, 0.05), 4, true},
    };
    for (const Case& c : cases) {
        ChartModel model = alone;
        drawBehind(model, chartRates(c.earlier), 8, kC);
        EXPECT_DOUBLE_EQ(model.rate.max, alone.rate.max) << c.name;
        EXPECT_EQ(labels(model.rate), labels(alone.rate)) << c.name;
        EXPECT_EQ(model.rate.title, alone.rate.title) << c.name;
        EXPECT_DOUBLE_EQ(model.time.max, c.timeMax) << c.name;
        EXPECT_EQ(model.rates, alone.rates) << c.name;
        ASSERT_EQ(model.earlier.size(), chartRates(c.earlier).size()) << c.name;
        EXPECT_LE(highest(model.earlier), model.rate.max) << c.name;
        EXPECT_EQ(highest(model.earlier) == model.rate.max, c.cut) << c.name;
    }
}

// The legend names the phases' line only where one is drawn.
TEST(ChartModel, TheLegendNamesOnlyTheLinesDrawn) {
    struct Case {
        const char* name;
        std::vector<CoursePoint> course;
        std::string rateLine, phaseLine;
    } cases[] = {
        {"4 s", steady(40e6, 4), "転送速度 (0.5 秒平均)", "区間の平均"},
        {"2 s", steady(40e6, 2), "転送速度 (0.5 秒平均)", ""},
        {"0.2 s", steady(40e6, 0.2), "転送速度 (所要時間の 1/20 の平均)", ""},
    };
    for (const Case& c : cases) {
        const ChartModel model = anyLengthChart(c.course);
        EXPECT_EQ(model.phases.empty(), c.phaseLine.empty()) << c.name;
        EXPECT_EQ(model.rateLine, c.rateLine) << c.name;
        EXPECT_EQ(model.phaseLine, c.phaseLine) << c.name;
    }
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/course/phases.h"
#include "synthetic_course.h"

using measure::analyseCourse;
using measure::CourseAnalysis;
using measure::CoursePoint;
using testsupport::makeCourse;
using testsupport::Stretch;

namespace {

constexpr double MB = 1e6;

struct Range {
    double low, high;
};

Range about(double value, double share) { return {value * (1 - share), value * (1 + share)}; }

void expectIn(double value, Range range, const std::string& what) {
    EXPECT_GE(value, range.low) << what;
    EXPECT_LE(value, range.high) << what;
}

double megabytesPerSecond(double bitsPerSecond) { return bitsPerSecond / 8 / MB; }

// Whatever the course, the phases run from its first point to its last, each from where the one
// before it ended, at the rate of the bytes between their ends.
void expectPhasesCover(const CourseAnalysis& a, const std::vector<CoursePoint>& course) {
    ASSERT_FALSE(a.phases.empty());
    EXPECT_EQ(a.phases.front().fromSeconds, course.front().seconds);
    EXPECT_EQ(a.phases.front().fromBytes, course.front().bytes);
    EXPECT_EQ(a.phases.back().toSeconds, course.back().seconds);
    EXPECT_EQ(a.phases.back().toBytes, course.back().bytes);
    for (std::size_t i = 1; i < a.phases.size(); ++i) {
        EXPECT_EQ(a.phases[i].fromSeconds, a.phases[i - 1].toSeconds);
        EXPECT_EQ(a.phases[i].fromBytes, a.phases[i - 1].toBytes);
    }
    for (const auto& p : a.phases)
        EXPECT_DOUBLE_EQ(p.bitsPerSecond, double(p.toBytes - p.fromBytes) * 8 / (p.toSeconds - p.fromSeconds));
}

struct PhaseExpected {
    Range toSeconds;
    Range megabytesPerSecond;
};

struct Case {
    const char* name;
    std::vector<Stretch> plan;
    double jitter;
    std::vector<PhaseExpected> phases;  // none: the course is too short to say anything
    Range slowest, fastest;             // MB/s over one second
};

const Case kCases[] = {
    {"steady", {{20, 100 * MB}}, 0, {{about(20, 0), about(100, 0.001)}}, about(100, 0.001), about(100, 0.001)},
    {"steady with jitter of 20 %", {{20, 100 * MB}}, 0.2, {{about(20, 0), about(100, 0.05)}}, {80, 100}, {100, 120}},
    // 300 MB at 100 MB/s, then 700 MB at 50 MB/s: the cliff comes at 30 % of the bytes.
    {"cliff",
     {{3, 100 * MB}, {14, 50 * MB}},
     0,
     {{about(3, 0.03), about(100, 0.03)}, {about(17, 0), about(50, 0.03)}},
     about(50, 0.001),
     about(100, 0.001)},
    {"cliff with jitter of 20 %",
     {{3, 100 * MB}, {14, 50 * MB}},
     0.2,
     {{about(3, 0.05), about(100, 0.05)}, {about(17, 0), about(50, 0.05)}},
     {40, 50},
     {100, 120}},
    {"rise",
     {{4, 40 * MB}, {6, 100 * MB}},
     0,
     {{about(4, 0.03), about(40, 0.05)}, {about(10, 0), about(100, 0.03)}},
     about(40, 0.001),
     about(100, 0.001)},
    // The best break lies on either side of a stall in the middle, and leaves the stall's
    // piece at about 74 MB/s against 100: too close to be two phases. The slowest second shows it.
    // Unreported, the stall's gap also holds the next report's gain: its slowest second is not 0.
    {"stall in the middle, unreported",
     {{4, 100 * MB}, {2, 0, false}, {4, 100 * MB}},
     0,
     {{about(10, 0), about(80, 0.001)}},
     {0, 12},
     about(100, 0.001)},
    {"stall in the middle, reported",
     {{4, 100 * MB}, {2, 0}, {4, 100 * MB}},
     0,
     {{about(10, 0), about(80, 0.001)}},
     {0, 0},
     about(100, 0.001)},
    // Nearer an end, the stall takes the longer piece below 0.7 times the other one's rate.
    {"stall in the last third",
     {{5, 100 * MB}, {2, 0, false}, {3, 100 * MB}},
     0,
     {{{3.5, 5}, about(100, 0.001)}, {about(10, 0), {60, 70}}},
     {0, 12},
     about(100, 0.001)},
    // 600 MB in 6 s, then nothing reported until the flush ends 4 s later with 100 MB more.
    {"final flush of 40 % of the time",
     {{6, 100 * MB}, {4, 25 * MB, false}},
     0,
     {{about(6, 0.001), about(100, 0.001)}, {about(10, 0), about(25, 0.001)}},
     about(25, 0.001),
     about(100, 0.001)},
    // The same with reports of the same bytes during the flush and all of it in the last one.
    {"final flush reported flat",
     {{6, 100 * MB}, {3.9, 0}, {0.1, 1000 * MB, false}},
     0,
     {{about(6, 0.02), about(100, 0.01)}, {about(10, 0), about(25, 0.01)}},
     {0, 0},
     about(100, 0.001)},
    {"rise of 1.5 times",
     {{8, 60 * MB}, {8, 90 * MB}},
     0,
     {{about(8, 0.03), about(60, 0.03)}, {about(16, 0), about(90, 0.03)}},
     about(60, 0.001),
     about(90, 0.001)},
    {"change of 0.8 times",
     {{8, 100 * MB}, {8, 80 * MB}},
     0,
     {{about(16, 0), about(90, 0.001)}},
     about(80, 0.001),
     about(100, 0.001)},
    {"cliff in the last 7.5 % of the time",
     {{18.5, 100 * MB}, {1.5, 20 * MB}},
     0,
     {{about(20, 0), about(94, 0.001)}},
     about(20, 0.001),
     about(100, 0.001)},
    {"cliff in the last 0.9 s",
     {{4, 100 * MB}, {0.9, 20 * MB, false}},
     0,
     {{about(4.9, 0), about(418 / 4.9, 0.001)}},
     about(28, 0.001),
     about(100, 0.001)},
    {"3 s", {{3, 100 * MB}}, 0, {{about(3, 0), about(100, 0.001)}}, about(100, 0.001), about(100, 0.001)},
    {"2.9 s", {{2.9, 100 * MB}}, 0, {}, {0, 0}, {0, 0}},
};

}  // namespace

TEST(Phases, SyntheticCourses) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto course = makeCourse(c.plan, c.jitter);
        const CourseAnalysis a = analyseCourse(course);
        ASSERT_EQ(a.phases.size(), c.phases.size());
        if (c.phases.empty()) continue;
        expectPhasesCover(a, course);
        for (std::size_t i = 0; i < c.phases.size(); ++i) {
            const std::string phase = "phase " + std::to_string(i + 1);
            expectIn(a.phases[i].toSeconds, c.phases[i].toSeconds, phase + " ends");
            expectIn(megabytesPerSecond(a.phases[i].bitsPerSecond), c.phases[i].megabytesPerSecond, phase + " rate");
        }
        expectIn(megabytesPerSecond(a.slowest.bitsPerSecond), c.slowest, "slowest second");
        expectIn(megabytesPerSecond(a.fastest.bitsPerSecond), c.fastest, "fastest second");
    }
}

// Points on the lines between others add nothing to the course, and change nothing: reports
// come more often while the copy is fast, and that must not pull the fit towards those stretches.
TEST(Phases, PointsBetweenPointsChangeNothing) {
    const auto sparse = makeCourse({{5, 200 * MB}, {5, 100 * MB}, {5, 40 * MB}}, 0.1);
    std::vector<CoursePoint> dense;
    for (std::size_t i = 0; i < sparse.size(); ++i) {
        // Nine more points in every gap of the first five seconds.
        if (i > 0 && sparse[i].seconds <= 5) {
            const CoursePoint p = sparse[i - 1], q = sparse[i];
            for (int k = 1; k < 10; ++k) {
                const double share = k / 10.0;
                dense.push_back({p.seconds + share * (q.seconds - p.seconds),
                                 p.bytes + std::uint64_t(share * double(q.bytes - p.bytes))});
            }
        }
        dense.push_back(sparse[i]);
    }
    const CourseAnalysis a = analyseCourse(sparse), b = analyseCourse(dense);
    ASSERT_EQ(a.phases.size(), 2u);
    ASSERT_EQ(b.phases.size(), 2u);
    EXPECT_EQ(b.phases[0].toSeconds, a.phases[0].toSeconds);
    EXPECT_EQ(b.phases[0].toBytes, a.phases[0].toBytes);
    EXPECT_NEAR(b.slowest.bitsPerSecond, a.slowest.bitsPerSecond, 1e-6 * a.slowest.bitsPerSecond);
    EXPECT_NEAR(b.fastest.bitsPerSecond, a.fastest.bitsPerSecond, 1e-6 * a.fastest.bitsPerSecond);
}

// Courses whose extreme second starts between points, one second before a point: sampling only
// the seconds that start at points misses them.
TEST(Phases, ExtremeSecondsStartAnywhere) {
    struct SpanCase {
        const char* name;
        std::vector<CoursePoint> course;
        bool fastest;
        double fromSeconds;
        double bytes;
    } cases[] = {
        // 30, 100, 10, then 0 bytes/s: [1.5, 2.5] has 15 + 50 bytes.
        {"fastest", {{0, 0}, {2, 60}, {2.5, 110}, {3, 115}, {6, 115}}, true, 1.5, 65},
        // 70, 0, 90, then 100 bytes/s: [1.5, 2.5] has 35 + 0 bytes.
        {"slowest", {{0, 0}, {2, 140}, {2.5, 140}, {3, 185}, {6, 485}}, false, 1.5, 35},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CourseAnalysis a = analyseCourse(c.course);
        const auto& span = c.fastest ? a.fastest : a.slowest;
        EXPECT_NEAR(span.fromSeconds, c.fromSeconds, 1e-9);
        EXPECT_NEAR(span.bitsPerSecond, c.bytes * 8, 1e-6);
    }
}

TEST(Phases, NothingToSayWithoutThreeSeconds) {
    const std::vector<CoursePoint> courses[] = {
        {},
        {{0, 0}},
        {{5, 0}, {7.9, 1000}},     // 2.9 s, from a first report that came late
        {{0, 0}, {0, 0}, {0, 0}},  // reports at one instant
    };
    for (const auto& course : courses) EXPECT_TRUE(analyseCourse(course).phases.empty()) << course.size();
}

// Two points only, as a copy that hands everything to the drive in its final flush reports.
TEST(Phases, TwoPointsAreOnePhaseAtTheirRate) {
    const CourseAnalysis a = analyseCourse({{1, 0}, {5, 400}});
    ASSERT_EQ(a.phases.size(), 1u);
    EXPECT_DOUBLE_EQ(a.phases[0].bitsPerSecond, 800);
    EXPECT_DOUBLE_EQ(a.slowest.bitsPerSecond, 800);
    EXPECT_DOUBLE_EQ(a.fastest.bitsPerSecond, 800);
}

// No rate at all is slower than any, but a copy stuck throughout is one phase.
TEST(Phases, StuckCourses) {
    const CourseAnalysis moving = analyseCourse({{0, 0}, {1, 0}, {4, 0}, {7, 300}, {10, 600}});
    ASSERT_EQ(moving.phases.size(), 2u);
    EXPECT_EQ(moving.phases[0].bitsPerSecond, 0);
    EXPECT_EQ(moving.phases[0].toSeconds, 4);
    EXPECT_DOUBLE_EQ(moving.phases[1].bitsPerSecond, 800);

    const CourseAnalysis stuck = analyseCourse({{0, 0}, {1, 0}, {4, 0}, {7, 0}, {10, 0}});
    ASSERT_EQ(stuck.phases.size(), 1u);
    EXPECT_EQ(stuck.phases[0].bitsPerSecond, 0);
    EXPECT_EQ(stuck.fastest.bitsPerSecond, 0);
}

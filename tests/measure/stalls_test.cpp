#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/course/phases.h"
#include "synthetic_course.h"

using measure::analyseCourse;
using measure::CoursePoint;
using measure::Stall;
using testsupport::makeCourse;

namespace {

constexpr double MB = 1e6;
constexpr std::uint64_t MiB = std::uint64_t(1) << 20;

struct Case {
    const char* name;
    std::vector<CoursePoint> course;
    std::vector<Stall> stalls;  // largest first
    double secondsOff = 0;      // how far the synthetic courses' reports may be from the plan's times
    double bytesOff = 0;
};

}  // namespace

// The stalls of a course, as the analysis gives them with its phases, for copies of any length.
TEST(Stalls, GapsThatBroughtNextToNothing) {
    const Case cases[] = {
        // The report after the silence comes 50 to 250 ms late, with what came in that time.
        {"in the middle",
         makeCourse({{3, 100 * MB}, {4, 0, false}, {3, 100 * MB}}),
         {{3, 7.125, 300'000'000}},
         0.125,
         1000},
        {"at the start", makeCourse({{2, 0, false}, {4, 100 * MB}}), {{0, 2.125, 0}}, 0.125},
        {"at the end", makeCourse({{4, 100 * MB}, {2, 0, false}}), {{4, 6, 400'000'000}}, 0, 1000},
        // 0 bytes in 1.5 s, then 5 in 1.5 s where the rest brings 73 a second: one stall.
        {"two gaps one after the other",
         {{0, 0}, {1, 100}, {2, 200}, {3.5, 200}, {5, 205}, {6, 305}, {7, 405}},
         {{2, 5, 200}}},
        {"two stalls, the later one longer",
         {{0, 0}, {1, 100}, {2.5, 100}, {3.5, 200}, {4.5, 300}, {7.5, 300}, {8.5, 400}},
         {{4.5, 7.5, 300}, {1, 2.5, 100}}},
        {"a gap of 0.9 s", {{0, 0}, {1, 100}, {1.9, 100}, {2.9, 200}, {3.9, 300}}, {}},
        {"a gap of 1 s", {{0, 0}, {1, 100}, {2, 100}, {3, 200}, {4, 300}}, {{1, 2, 100}}},
        // The rest brings 1,000 bytes a second: 10 % of that over the 2 s gap is 200 bytes.
        {"slow, just over 10 % of the rest's rate", {{0, 0}, {1, 1000}, {3, 1202}, {4, 2202}}, {}},
        {"slow, just under 10 % of the rest's rate", {{0, 0}, {1, 1000}, {3, 1198}, {4, 2198}}, {{1, 3, 1000}}},
        {"a copy of 2.5 s", {{0, 0}, {0.5, 50'000'000}, {2, 51'000'000}, {2.5, 101'000'000}}, {{0.5, 2, 50'000'000}}},
        // A drive that stood still for 4 s in the middle of a window of 8 MiB: the report after it
        // brings the 4 MiB window before. The whole course's rate, 5 MiB/s, would bring only 2.3 MiB
        // over the gap; the rest's, 17 MiB/s, 7.6 MiB.
        {"a stall that takes most of a short copy",
         {{0, 0},
          {0.1, 1 * MiB},
          {0.2, 2 * MiB},
          {0.3, 3 * MiB},
          {0.45, 5 * MiB},
          {0.6, 9 * MiB},
          {5.16, 13 * MiB},
          {5.7, 21 * MiB},
          {6.2, 29 * MiB},
          {6.25, 32 * MiB}},
         {{0.6, 5.16, 9 * MiB}}},
        {"a report repeated within a stall",
         {{0, 0}, {1, 100}, {2, 100}, {2, 100}, {3, 100}, {4, 200}, {5, 300}},
         {{1, 3, 100}}},
        {"never stalled", makeCourse({{10, 100 * MB}}, 0.2), {}},
        {"nothing moved", {{0, 0}, {2, 0}, {5, 0}}, {}},
        {"all in one report", {{0, 0}, {5, 400}}, {}},
        {"no course", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Stall> found = analyseCourse(c.course).stalls;
        ASSERT_EQ(found.size(), c.stalls.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].fromSeconds, c.stalls[i].fromSeconds, c.secondsOff) << i;
            EXPECT_NEAR(found[i].toSeconds, c.stalls[i].toSeconds, c.secondsOff) << i;
            EXPECT_NEAR(double(found[i].atBytes), double(c.stalls[i].atBytes), c.bytesOff) << i;
        }
    }
}

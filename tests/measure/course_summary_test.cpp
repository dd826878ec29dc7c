#include <gtest/gtest.h>

#include "measure/course_summary.h"

using namespace measure;

namespace {

const Separators kC{",", "."};

CourseAnalysis analysis(std::vector<Phase> phases, double slowest, double fastest) {
    CourseAnalysis a;
    a.phases = std::move(phases);
    a.slowest.bitsPerSecond = slowest;
    a.fastest.bitsPerSecond = fastest;
    return a;
}

}  // namespace

// The label over the chart and the command line's line, in the texts of the results.
TEST(CourseSummary, PhasesInWordsWithTheResultsTexts) {
    struct Case {
        const char* what;
        CourseAnalysis analysis;
        std::vector<std::string> lines;
    } cases[] = {
        {"a drop after the drive's cache",
         analysis({{0, 3435973837, 0, 8.9, 3.1e9}, {3435973837, 4294967296, 8.9, 16.7, 8.8e8}}, 8.5e8, 3.3e9),
         {"最初の 3.2 Gバイトは 3.1 Gbps、その後は 880 Mbps", "1 秒ごとの最小 850 Mbps / 最大 3.3 Gbps"}},
        {"one speed", analysis({{0, 1 << 30, 0, 8, 1234567890}}, 1.1e9, 1.3e9),
         {"速度はほぼ一定: 1.23 Gbps", "1 秒ごとの最小 1.1 Gbps / 最大 1.3 Gbps"}},
        {"too short", analysis({}, 0, 0), {"短すぎて推移を表示できません"}},
    };
    for (const Case& c : cases) EXPECT_EQ(courseSummary(c.analysis, kC), c.lines) << c.what;
}

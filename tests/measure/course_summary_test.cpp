#include <gtest/gtest.h>

#include "measure/course/course_summary.h"

using namespace measure;

namespace {

const Separators kC{",", "."};

CourseAnalysis analysis(std::vector<Phase> phases, double slowest, double fastest, std::vector<Stall> stalls = {}) {
    CourseAnalysis a;
    a.phases = std::move(phases);
    a.slowest.bitsPerSecond = slowest;
    a.fastest.bitsPerSecond = fastest;
    a.stalls = std::move(stalls);
    return a;
}

// One phase of 8 s at 1 Gbps.
const std::vector<Phase> kOnePhase{{0, 1'000'000'000, 0, 8, 1e9}};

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
        {"one speed",
         analysis({{0, 1 << 30, 0, 8, 1234567890}}, 1.1e9, 1.3e9),
         {"データ転送中の速度はほぼ一定: 1.23 Gbps", "1 秒ごとの最小 1.1 Gbps / 最大 1.3 Gbps"}},
        {"one speed, its seconds just within 0.7 to 1/0.7 times it",
         analysis(kOnePhase, 7.01e8, 1.428e9),
         {"データ転送中の速度はほぼ一定: 1 Gbps", "1 秒ごとの最小 701 Mbps / 最大 1.43 Gbps"}},
        // One phase, but not one speed: its slowest and fastest second say how far it went.
        {"a second below 0.7 times the rate",
         analysis(kOnePhase, 6.9e8, 1.1e9),
         {"1 秒ごとの最小 690 Mbps / 最大 1.1 Gbps"}},
        {"a second above 1/0.7 times the rate",
         analysis(kOnePhase, 9e8, 1.44e9),
         {"1 秒ごとの最小 900 Mbps / 最大 1.44 Gbps"}},
        {"a stall, every second within the ratio",
         analysis(kOnePhase, 9e8, 1.1e9, {{1.5, 2.6, 0}}),
         {"1 秒ごとの最小 900 Mbps / 最大 1.1 Gbps", "1.1 秒間の停止 (1.5 秒目から)"}},
        {"two stalls, to a tenth of a second",
         analysis(kOnePhase, 0, 1.2e9, {{1.46, 7.7, 0}, {0.25, 1.36, 0}}),
         {"1 秒ごとの最小 0 bps / 最大 1.2 Gbps", "6.2 秒間の停止 (1.5 秒目から)", "1.1 秒間の停止 (0.3 秒目から)"}},
        {"two phases and a stall",
         analysis({{0, 3435973837, 0, 8.9, 3.1e9}, {3435973837, 4294967296, 8.9, 16.7, 8.8e8}}, 0, 3.3e9,
                  {{1234, 1246, 0}}),
         {"最初の 3.2 Gバイトは 3.1 Gbps、その後は 880 Mbps", "12 秒間の停止 (1,234 秒目から)",
          "1 秒ごとの最小 0 bps / 最大 3.3 Gbps"}},
        {"too short", analysis({}, 0, 0), {"短すぎて推移を表示できません"}},
        {"too short, with a stall",
         analysis({}, 0, 0, {{0.5, 2, 1000}}),
         {"短すぎて推移を表示できません", "1.5 秒間の停止 (0.5 秒目から)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(courseSummary(c.analysis, kC), c.lines) << c.what;
}

// The stalls' lines alone, as the command line says them after its course line, in the
// separators of the results.
TEST(CourseSummary, StallLinesInTheResultsSeparators) {
    const CourseAnalysis stalled = analysis(kOnePhase, 0, 1e9, {{1234.5, 1240.75, 0}});
    EXPECT_EQ(stallLines(stalled, {".", ","}), std::vector<std::string>{"6,3 秒間の停止 (1.234,5 秒目から)"});
    EXPECT_TRUE(stallLines(analysis(kOnePhase, 1e9, 1e9)).empty());
}

#pragma once
// A copy's course in words, as the chart's label and the command line show it:
//   "最初の 3.2 Gバイトは 3.1 Gbps、その後は 880 Mbps"  (or "速度はほぼ一定: 1.2 Gbps")
//   "1 秒ごとの最小 850 Mbps / 最大 3.3 Gbps"
//   "6.2 秒間の停止 (1.5 秒目から)"  (a line for each stall, largest first)
// or, for a copy too short to have a course, "短すぎて推移を表示できません" and its stalls.
#include <optional>
#include <string>
#include <vector>

#include "measure/course/phases.h"
#include "measure/text/separators.h"

namespace measure {

// The course's line first: the two phases; or, for one, the rate it kept, where it never
// stalled and every second ran within the ratio that makes two phases of it (0.7 to 1/0.7 times
// the rate); else the slowest and fastest second, which are then not said again. Then the
// stalls, then the slowest and fastest second. In the size, rate and number texts of the results.
std::vector<std::string> courseSummary(const CourseAnalysis& analysis,
                                       const Separators& separators = currentSeparators());

// As the window's chart, which draws a course of any length, sums it up: courseSummary where it
// has phases, or has no two points a time apart; else its rate over the whole ("平均 …"), then
// that it was too short to split into phases, then its stalls. Where the copy has ended, its
// results' rate (`wholeBitsPerSecond`) comes first, in megabytes a second too, before a course
// of any length; a course still drawn has the rate of the course as drawn. A
// copy still `underWay` may yet grow long enough for phases, and is not said to be too short.
std::vector<std::string> drawnCourseSummary(const std::vector<CoursePoint>& course, const CourseAnalysis& analysis,
                                            std::optional<double> wholeBitsPerSecond = std::nullopt,
                                            bool underWay = false, const Separators& separators = currentSeparators());

// The stalls' lines alone, as courseSummary says them; none where the copy never stalled.
std::vector<std::string> stallLines(const CourseAnalysis& analysis, const Separators& separators = currentSeparators());

}  // namespace measure

#pragma once
// A copy's course in words, as the chart's label and the command line show it:
//   "最初の 3.2 Gバイトは 3.1 Gbps、その後は 880 Mbps"  (or "速度はほぼ一定: 1.2 Gbps")
//   "1 秒ごとの最小 850 Mbps / 最大 3.3 Gbps"
// or, for a copy too short to have a course, "短すぎて推移を表示できません".
#include <string>
#include <vector>

#include "measure/phases.h"
#include "measure/separators.h"

namespace measure {

// One or two lines, in the size and rate texts of the results.
std::vector<std::string> courseSummary(const CourseAnalysis& analysis,
                                       const Separators& separators = currentSeparators());

}  // namespace measure

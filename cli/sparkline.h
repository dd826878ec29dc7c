#pragma once
// A copy's course as one line of block characters on a terminal: the copy's time cut into equal
// cells, each as high as its rate, the fastest second at full height.
#include <cstddef>
#include <string>
#include <vector>

#include "measure/course/course_point.h"

namespace cli {

inline constexpr std::size_t kSparklineCells = 48;

// Empty for a course without time; `fastestBitsPerSecond` is the top of the scale.
std::string sparkline(const std::vector<measure::CoursePoint>& course, double fastestBitsPerSecond,
                      std::size_t cells = kSparklineCells);

}  // namespace cli

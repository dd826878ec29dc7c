/*
 * Finds the points on either side of a time by binary search and interpolates between them; a rate
 * is the difference of two such readings, so the course must have at least one point.
 */
#include "measure/course/course_reading.h"

#include <algorithm>

#include "measure/course/rate.h"

namespace measure {

double bytesAt(const std::vector<CoursePoint>& course, double seconds) {
    const auto after = std::upper_bound(course.begin(), course.end(), seconds,
                                        [](double s, const CoursePoint& p) { return s < p.seconds; });
    if (after == course.begin()) return double(course.front().bytes);
    if (after == course.end()) return double(course.back().bytes);
    const CoursePoint& before = *(after - 1);
    // The point after is strictly later than the time asked and the one before is not, so the
    // divisor stays above zero.
    const double share = (seconds - before.seconds) / (after->seconds - before.seconds);
    return double(before.bytes) + (double(after->bytes) - double(before.bytes)) * share;
}

double rateBetween(const std::vector<CoursePoint>& course, double from, double to) {
    return bitsPerSecondOrZero(bytesAt(course, to) - bytesAt(course, from), to - from);
}

}  // namespace measure

#pragma once
// Reading a copy's course between its points: the bytes on the drive at any time within it,
// taken to grow linearly from one point to the next, and the rate between two times.
#include <vector>

#include "measure/course/course_point.h"

namespace measure {

// `course`: times increasing (equal ones allowed), as CourseRecorder gives it. Before its first
// point, its first bytes; after its last, its last.
double bytesAt(const std::vector<CoursePoint>& course, double seconds);

// Bits per second over [from, to]; 0 over no time.
double rateBetween(const std::vector<CoursePoint>& course, double from, double to);

}  // namespace measure

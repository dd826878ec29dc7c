#pragma once
// A copy's course as the history keeps it: thinned to at most kStoredPoints, which no chart can
// tell apart, and packed at 8 bytes a point (the seconds and the bytes as 32-bit floats, little
// endian): a run's course costs at most 4 KiB.
#include <cstddef>
#include <optional>
#include <vector>

#include "measure/course/course_point.h"

namespace measure {

inline constexpr std::size_t kStoredPoints = 512;

// The first and the last point always, the others evenly by their order.
std::vector<CoursePoint> thinnedCourse(const std::vector<CoursePoint>& course, std::size_t most = kStoredPoints);

std::vector<unsigned char> packCourse(const std::vector<CoursePoint>& course);
// What packCourse made; none for bytes it cannot have made: a length that is no multiple of 8, a
// point that is not finite, negative, or of more bytes than a file may hold.
std::optional<std::vector<CoursePoint>> unpackCourse(const std::vector<unsigned char>& packed);

}  // namespace measure

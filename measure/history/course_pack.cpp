/*
 * Turns a run's course into the blob a history row holds, and back. A course is thinned before it
 * is packed, and unpacking refuses the whole blob at the first bad point rather than give back
 * part of a course.
 */
#include "measure/history/course_pack.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace measure {
namespace {

void putFloat(std::vector<unsigned char>& out, double value) {
    // A float has 24 significant bits, so a byte count above 2^24 may come back slightly rounded.
    const auto bits = std::bit_cast<std::uint32_t>(float(value));
    for (int shift = 0; shift < 32; shift += 8) out.push_back((unsigned char)(bits >> shift));
}

double floatAt(const unsigned char* at) {
    std::uint32_t bits = 0;
    // Takes the highest byte first, undoing putFloat's order whatever the machine's own byte
    // order.
    for (int byte = 3; byte >= 0; --byte) bits = (bits << 8) | at[byte];
    return double(std::bit_cast<float>(bits));
}

}  // namespace

std::vector<CoursePoint> thinnedCourse(const std::vector<CoursePoint>& course, std::size_t most) {
    // Fewer than two points would make the divisor below zero or wrap it round, so such a limit
    // leaves the course whole.
    if (course.size() <= most || most < 2) return course;
    std::vector<CoursePoint> kept;
    kept.reserve(most);
    // The step exceeds 1 here, so no point is taken twice: 1000 points thinned to 512 give
    // 999/511, about 1.955, and indices 0, 2, 4, 6, 8, 10.
    const double step = double(course.size() - 1) / double(most - 1);
    for (std::size_t at = 0; at < most; ++at) kept.push_back(course[std::size_t(double(at) * step + 0.5)]);
    kept.back() = course.back();
    return kept;
}

std::vector<unsigned char> packCourse(const std::vector<CoursePoint>& course) {
    std::vector<unsigned char> packed;
    packed.reserve(course.size() * 8);
    for (const CoursePoint& point : course) {
        putFloat(packed, point.seconds);
        putFloat(packed, double(point.bytes));
    }
    return packed;
}

std::optional<std::vector<CoursePoint>> unpackCourse(const std::vector<unsigned char>& packed) {
    // No bytes at all pass this check and give an empty course.
    if (packed.size() % 8 != 0) return std::nullopt;
    std::vector<CoursePoint> course;
    course.reserve(packed.size() / 8);
    for (std::size_t at = 0; at < packed.size(); at += 8) {
        const double seconds = floatAt(&packed[at]), bytes = floatAt(&packed[at + 4]);
        // Checked before the conversion: a float beyond the integer's range converts to nothing defined.
        if (!std::isfinite(seconds) || seconds < 0 || !std::isfinite(bytes) || bytes < 0 || bytes > 0x1p62)
            return std::nullopt;
        course.push_back({seconds, std::uint64_t(bytes)});
    }
    return course;
}

}  // namespace measure

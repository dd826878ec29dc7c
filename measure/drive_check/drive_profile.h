#pragma once
// What a whole-drive check's courses say about the drive: where its write cache ends (where the
// fill's speed falls for good, found by the course's phases) and the rates that follow it; and
// both courses side by side over the bytes, as CSV.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/course/course_point.h"

namespace measure {

struct DriveProfile {
    // The bytes written before the fill's speed fell for good; none where it never fell.
    std::optional<std::uint64_t> cacheBytes;
    double cacheBitsPerSecond = 0;           // the rate until then; 0 without a cache's end
    double sustainedWriteBitsPerSecond = 0;  // the rate after it, else the fill's own
    double sustainedReadBitsPerSecond = 0;   // the read-back's later rate, else its own
    double writeBitsPerSecond = 0;           // the fill's average
    double readBitsPerSecond = 0;            // the read-back's average
};

DriveProfile driveProfile(const std::vector<CoursePoint>& write, const std::vector<CoursePoint>& read);

// "bytes,write_bits_per_second,read_bits_per_second": a row at every point of the fill's
// course, each rate over the bytes since the row before (the read-back's at the same bytes).
std::string driveProfileCsv(const std::vector<CoursePoint>& write, const std::vector<CoursePoint>& read);

}  // namespace measure

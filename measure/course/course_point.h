#pragma once
// One point of a copy's course: how many bytes had reached the drive, how long after its first
// report; of a folder's copy, also how many files were complete.
#include <cstdint>

namespace measure {

struct CoursePoint {
    double seconds = 0;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;

    bool operator==(const CoursePoint&) const = default;
};

}  // namespace measure

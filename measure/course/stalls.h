#pragma once
// Where a copy stood still: stretches of its course in which next to nothing reached the drive.
// Found for copies of any length, also those too short to have phases.
#include <cstdint>
#include <vector>

#include "measure/course/course_point.h"

namespace measure {

struct Stall {
    double fromSeconds = 0;
    double toSeconds = 0;
    std::uint64_t atBytes = 0;  // on the drive when it began

    double seconds() const { return toSeconds - fromSeconds; }
    bool operator==(const Stall&) const = default;
};

inline constexpr double kShortestStallSeconds = 1;
// Of the rest of the copy's rate: a gap that brings less is a stall, one that brings more is slow.
inline constexpr double kStallShare = 0.1;

// `course` as analyseCourse takes it. A stall is a gap between two consecutive points of at
// least kShortestStallSeconds that brought fewer bytes than kStallShare times the rate of the
// rest of the course (its bytes and seconds outside the gap) would over that time; gaps that
// follow one another are one stall. Largest first, and of equal ones the earlier first.
//
// Only the points count, not the line drawn between them: what a report brings after a silence
// may have arrived at any time since the report before. Such a report often brings a whole
// window of the copy (up to 8 MiB), written at full pace before or after the silence. The gap is
// judged against the rest's rate, not the whole course's: a stall that takes most of a short
// copy takes most of the whole course's time too, and its window would then read as progress.
// Even so a stall shows only once it lasts about ten times what one report's bytes take at the
// copy's pace: on a fast drive any stall of a second, where each report brings 8 MiB at 64 MiB/s
// one of 1.25 s.
std::vector<Stall> findStalls(const std::vector<CoursePoint>& course);

}  // namespace measure

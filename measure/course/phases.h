#pragma once
// What a copy's course says beyond its average: whether it ran at one speed or changed speed
// once, its slowest and fastest second, and where it stood still. Pure, and fast enough to run
// at every redraw.
#include <cstdint>
#include <vector>

#include "measure/course/stalls.h"
#include "measure/course/course_point.h"

namespace measure {

// A stretch of the copy between two points of its course.
struct Phase {
    std::uint64_t fromBytes = 0;
    std::uint64_t toBytes = 0;
    double fromSeconds = 0;
    double toSeconds = 0;
    double bitsPerSecond = 0;  // (toBytes − fromBytes)×8 / (toSeconds − fromSeconds)
};

// The rate over the one second that starts at `fromSeconds`.
struct SecondSpan {
    double fromSeconds = 0;
    double bitsPerSecond = 0;
};

struct CourseAnalysis {
    // None for a copy of under kShortestCourseSeconds, else one, or two when the copy changed speed.
    std::vector<Phase> phases;
    // Over every one-second span of the course; meaningful only when there are phases.
    SecondSpan slowest;
    SecondSpan fastest;
    // As findStalls gives them, for a copy of any length.
    std::vector<Stall> stalls;
};

inline constexpr double kShortestCourseSeconds = 3;

// `course`: times increasing (equal ones allowed), bytes not decreasing, as CourseRecorder gives.
// Between its points the bytes are taken to grow linearly.
//
// The phases: bytes(t) is fitted with two straight pieces that meet at a point of the course,
// the one that leaves the least squared error integrated over the time. The pieces meet because
// the bytes on the drive cannot jump: with a free step at the break, a step could stand in for a
// change of speed. The error is integrated over the time, not summed over the points, so the
// reports' spacing (denser while fast) and the recorder's thinning of its points do not weigh in. The best break
// over all the points is kept when each piece spans at least 10 % of the time and a second, and
// the later phase's rate is at most 0.7 times the earlier one's or at least 1/0.7 (≈ 1.43) times
// it; else there is one phase. A best break too near an end is not moved to where the pieces
// would be long enough: the change it found is too short to call a phase.
// The phases' rates are those of the course between their ends, not the fitted slopes.
//
// A stall between two equally fast stretches is no change of speed, but two pieces cannot tell
// a dip from one: the fit breaks on one side of the stall, whose time goes to the other piece. In the
// middle of the copy that piece still reads above 0.7 times the other (4 s at 100 MB/s, 2 s
// stalled, 4 s at 100 MB/s: about 74 against 100), so it stays one phase; in the first or last
// third it reads below (about 67), and the copy shows two. The stalls and the slowest second show it.
//
// The spans: exact, not sampled. The bytes over [s, s + 1] change linearly in s between the
// starts at which either end crosses a point, so only those starts are looked at. Where the
// points are more than a second apart (a long copy's thinned course), a span is the line's.
CourseAnalysis analyseCourse(const std::vector<CoursePoint>& course);

}  // namespace measure

#include "measure/course/stalls.h"

#include <algorithm>
#include <cstddef>

namespace measure {

std::vector<Stall> findStalls(const std::vector<CoursePoint>& course) {
    std::vector<Stall> stalls;
    if (course.size() < 2) return stalls;
    const double seconds = course.back().seconds - course.front().seconds;
    const double bytes = double(course.back().bytes - course.front().bytes);
    bool inStall = false;  // the gap before this one was a stall
    for (std::size_t i = 1; i < course.size(); ++i) {
        const CoursePoint& from = course[i - 1];
        const CoursePoint& to = course[i];
        const double gap = to.seconds - from.seconds;
        const double brought = double(to.bytes - from.bytes);
        if (gap == 0 && brought == 0) continue;  // a report repeated: no gap between the ones around it
        // brought / gap < share × restBytes / restSeconds, kept free of a division by zero: a
        // gap that is the whole course has nothing to be compared with.
        const bool stalled =
            gap >= kShortestStallSeconds && brought * (seconds - gap) < kStallShare * (bytes - brought) * gap;
        if (stalled && inStall)
            stalls.back().toSeconds = to.seconds;
        else if (stalled)
            stalls.push_back({from.seconds, to.seconds, from.bytes});
        inStall = stalled;
    }
    std::stable_sort(stalls.begin(), stalls.end(),
                     [](const Stall& a, const Stall& b) { return a.seconds() > b.seconds(); });
    return stalls;
}

}  // namespace measure

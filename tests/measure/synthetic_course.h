#pragma once
// Courses like the copy's, made up: a plan of stretches at set rates, reported every 50 to 250 ms,
// and a last report at the plan's end. A stretch can pass unreported, as the final flush does:
// the last report before it comes as it starts. Made the same way every time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "measure/course/course_point.h"

namespace testsupport {

struct Stretch {
    double seconds;
    double bytesPerSecond;
    bool reported = true;  // reports come during it
};

// Numbers in [0, 1) from a fixed seed, the same on every standard library.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    double next() {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return double(state_ >> 11) / double(std::uint64_t(1) << 53);
    }

private:
    std::uint64_t state_;
};

// `jitter`: each report's gain is off the plan's by up to this share, either way.
inline std::vector<measure::CoursePoint> makeCourse(const std::vector<Stretch>& plan, double jitter = 0,
                                                    std::uint64_t seed = 1) {
    Noise noise(seed);
    double end = 0;
    for (const Stretch& s : plan) end += s.seconds;
    // The plan's bytes by time t, exactly.
    auto planned = [&](double t) {
        double bytes = 0, from = 0;
        for (const Stretch& s : plan) {
            if (t <= from) break;
            bytes += s.bytesPerSecond * (std::min(t, from + s.seconds) - from);
            from += s.seconds;
        }
        return bytes;
    };
    auto reportedAt = [&](double t) {
        double from = 0;
        for (const Stretch& s : plan) {
            if (t < from + s.seconds) return s.reported;
            from += s.seconds;
        }
        return true;
    };
    // Where the reports stop.
    std::vector<double> silences;
    double from = 0;
    for (std::size_t i = 0; i + 1 < plan.size(); ++i) {
        from += plan[i].seconds;
        if (plan[i].reported && !plan[i + 1].reported) silences.push_back(from);
    }
    std::vector<measure::CoursePoint> course{{0, 0}};
    double t = 0, bytes = 0;
    while (t < end) {
        double next = std::min(end, t + 0.05 + 0.2 * noise.next());
        for (const double silence : silences)
            if (t < silence && silence < next) next = silence;
        bytes += (planned(next) - planned(t)) * (1 + jitter * (2 * noise.next() - 1));
        t = next;
        const bool silenceStarts = std::find(silences.begin(), silences.end(), t) != silences.end();
        if (t == end || silenceStarts || reportedAt(t)) course.push_back({t, std::uint64_t(bytes)});
    }
    return course;
}

}  // namespace testsupport

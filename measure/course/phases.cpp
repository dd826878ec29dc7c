#include "measure/course/phases.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>

#include "measure/course/rate.h"

namespace measure {

namespace {

constexpr double kSlowerRatio = 0.7;    // the later phase at most this times the earlier's rate
constexpr double kShortestShare = 0.1;  // of the course's time, for each phase
constexpr double kShortestPhaseSeconds = 1;

// Integrals over a stretch of the course, times and bytes scaled to about [0, 1] so that the
// sums keep their precision for long and large copies.
struct Sums {
    double one = 0, t = 0, tt = 0, b = 0, tb = 0, bb = 0;

    Sums operator-(const Sums& o) const { return {one - o.one, t - o.t, tt - o.tt, b - o.b, tb - o.tb, bb - o.bb}; }
    Sums& operator+=(const Sums& o) {
        one += o.one, t += o.t, tt += o.tt, b += o.b, tb += o.tb, bb += o.bb;
        return *this;
    }
};

struct Scaled {
    double t, b;
};

// One linear piece of the course, from (t0, b0) to (t1, b1), integrated exactly.
Sums segment(Scaled p, Scaled q) {
    const double h = q.t - p.t;
    return {h,
            h * (p.t + q.t) / 2,
            h * (p.t * p.t + p.t * q.t + q.t * q.t) / 3,
            h * (p.b + q.b) / 2,
            h * (2 * p.t * p.b + p.t * q.b + q.t * p.b + 2 * q.t * q.b) / 6,
            h * (p.b * p.b + p.b * q.b + q.b * q.b) / 3};
}

// The squared error of a + b1·min(t − k, 0) + b2·max(t − k, 0) fitted by least squares, with
// `left` and `right` the integrals on either side of the knot k. Infinite where a side is empty.
double hingeError(const Sums& left, const Sums& right, double knot) {
    // Moments of u = t − k on the left and of v = t − k on the right.
    const double lu = left.t - knot * left.one;
    const double luu = left.tt - 2 * knot * left.t + knot * knot * left.one;
    const double lub = left.tb - knot * left.b;
    const double rv = right.t - knot * right.one;
    const double rvv = right.tt - 2 * knot * right.t + knot * knot * right.one;
    const double rvb = right.tb - knot * right.b;
    const double one = left.one + right.one;
    const double b = left.b + right.b;
    if (luu <= 0 || rvv <= 0) return std::numeric_limits<double>::infinity();
    // The normal equations, the two slopes eliminated.
    const double d = one - lu * lu / luu - rv * rv / rvv;
    if (d <= 0) return std::numeric_limits<double>::infinity();
    const double a = (b - lu * lub / luu - rv * rvb / rvv) / d;
    const double b1 = (lub - a * lu) / luu;
    const double b2 = (rvb - a * rv) / rvv;
    return left.bb + right.bb - (a * b + b1 * lub + b2 * rvb);
}

// The interior point at which two pieces fit the course best, if there is one.
std::optional<std::size_t> bestBreak(const std::vector<CoursePoint>& course) {
    const std::size_t n = course.size();
    if (n < 3) return std::nullopt;
    const double t0 = course.front().seconds;
    const double timeScale = course.back().seconds - t0;
    const double byteScale = std::max(double(course.back().bytes - course.front().bytes), 1.0);
    auto scaled = [&](const CoursePoint& p) {
        return Scaled{(p.seconds - t0) / timeScale, double(p.bytes - course.front().bytes) / byteScale};
    };
    Sums whole;
    for (std::size_t i = 1; i < n; ++i) whole += segment(scaled(course[i - 1]), scaled(course[i]));
    std::optional<std::size_t> best;
    double bestError = std::numeric_limits<double>::infinity();
    Sums left;
    for (std::size_t k = 1; k + 1 < n; ++k) {
        left += segment(scaled(course[k - 1]), scaled(course[k]));
        const double error = hingeError(left, whole - left, scaled(course[k]).t);
        if (error < bestError) {
            bestError = error;
            best = k;
        }
    }
    return best;
}

Phase phaseBetween(const CoursePoint& from, const CoursePoint& to) {
    const double seconds = to.seconds - from.seconds;
    return {from.bytes, to.bytes, from.seconds, to.seconds,
            bitsPerSecondOrZero(double(to.bytes - from.bytes), seconds)};
}

bool isBreak(const Phase& earlier, const Phase& later, double courseSeconds) {
    for (const Phase* p : {&earlier, &later}) {
        const double seconds = p->toSeconds - p->fromSeconds;
        if (seconds < kShortestPhaseSeconds || seconds < kShortestShare * courseSeconds) return false;
    }
    const double e = earlier.bitsPerSecond, l = later.bitsPerSecond;
    if (e == 0 && l == 0) return false;  // both tests below hold for two stalls
    return l <= kSlowerRatio * e || l * kSlowerRatio >= e;
}

// The course's bytes at any time within it, for times asked in increasing order.
class Interpolator {
public:
    explicit Interpolator(const std::vector<CoursePoint>& course) : course_(course) {}

    double at(double seconds) {
        while (next_ + 1 < course_.size() && course_[next_].seconds <= seconds) ++next_;
        const CoursePoint& q = course_[next_];
        const CoursePoint& p = course_[next_ == 0 ? 0 : next_ - 1];
        if (seconds >= q.seconds || q.seconds == p.seconds) return double(q.bytes);
        const double share = (seconds - p.seconds) / (q.seconds - p.seconds);
        return double(p.bytes) + share * (double(q.bytes) - double(p.bytes));
    }

private:
    const std::vector<CoursePoint>& course_;
    std::size_t next_ = 0;
};

void findSpans(const std::vector<CoursePoint>& course, CourseAnalysis& analysis) {
    const double first = course.front().seconds;
    const double last = course.back().seconds - 1;
    Interpolator from(course), to(course);
    bool any = false;
    auto look = [&](double s) {
        s = std::clamp(s, first, last);
        const double bits = (to.at(s + 1) - from.at(s)) * 8;
        if (!any || bits < analysis.slowest.bitsPerSecond) analysis.slowest = {s, bits};
        if (!any || bits > analysis.fastest.bitsPerSecond) analysis.fastest = {s, bits};
        any = true;
    };
    // The bytes of [s, s + 1] are linear in s between these starts, so the extremes are among
    // them: the starts at a point and one second before one, merged in increasing order.
    std::size_t i = 0, j = 0;
    while (i < course.size() || j < course.size()) {
        if (j == course.size() || (i < course.size() && course[i].seconds <= course[j].seconds - 1))
            look(course[i++].seconds);
        else
            look(course[j++].seconds - 1);
    }
}

}  // namespace

CourseAnalysis analyseCourse(const std::vector<CoursePoint>& course) {
    CourseAnalysis analysis;
    analysis.stalls = findStalls(course);
    if (course.size() < 2) return analysis;
    const double seconds = course.back().seconds - course.front().seconds;
    if (seconds < kShortestCourseSeconds) return analysis;

    const Phase whole = phaseBetween(course.front(), course.back());
    analysis.phases = {whole};
    if (const auto k = bestBreak(course)) {
        const Phase earlier = phaseBetween(course.front(), course[*k]);
        const Phase later = phaseBetween(course[*k], course.back());
        if (isBreak(earlier, later, seconds)) analysis.phases = {earlier, later};
    }
    findSpans(course, analysis);
    return analysis;
}

}  // namespace measure

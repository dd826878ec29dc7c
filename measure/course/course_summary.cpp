/*
 * Turns a CourseAnalysis into display lines and keeps no state between calls. The summary for a
 * drawn course hands over to the plain one when there are phases, or when the points give no rate;
 * otherwise it words the short course itself. Both take their stall lines from the same function,
 * so a stall reads alike in either. The analysis is expected to come from the same course as the
 * points passed with it.
 */
#include "measure/course/course_summary.h"

#include <cmath>

#include "measure/course/rate.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

// As far as a copy's rate must change to make two phases of it (see analyseCourse).
constexpr double kSteadyRatio = 0.7;

// Seconds to a tenth: a stall's length and start need no more.
std::string tenths(double seconds, const Separators& separators) {
    // Halves round away from zero: 1.46 becomes 14.6, then 15, then 1.5.
    return numberText(std::round(seconds * 10) / 10, separators);
}

// Needs at least one phase, since it reads the first; courseSummary rules out the empty case
// before calling. For a phase at 1000 Mbps the slowest second must reach 700 and the fastest stay
// within about 1428.
bool steady(const CourseAnalysis& analysis) {
    const double rate = analysis.phases.front().bitsPerSecond;
    return analysis.stalls.empty() && analysis.slowest.bitsPerSecond >= kSteadyRatio * rate &&
           analysis.fastest.bitsPerSecond * kSteadyRatio <= rate;
}

}  // namespace

std::vector<std::string> stallLines(const CourseAnalysis& analysis, const Separators& separators) {
    std::vector<std::string> lines;
    for (const Stall& stall : analysis.stalls)
        lines.push_back(tenths(stall.seconds(), separators) + messages::kStallLength +
                        tenths(stall.fromSeconds, separators) + messages::kStallStart);
    return lines;
}

std::vector<std::string> courseSummary(const CourseAnalysis& analysis, const Separators& separators) {
    const std::vector<Phase>& phases = analysis.phases;
    std::vector<std::string> lines;
    bool extremesSaid = false;
    // Built even without phases, when both spans are still zero; the lines below add it only where
    // phases exist.
    const std::string extremes = messages::kSlowestSecond + rateText(analysis.slowest.bitsPerSecond, separators) +
                                 messages::kFastestSecond + rateText(analysis.fastest.bitsPerSecond, separators);
    if (phases.empty()) {
        lines.push_back(messages::kCourseTooShort);
    } else if (phases.size() == 2) {
        const Phase& first = phases[0];
        lines.push_back(messages::kFirstPhase + sizeText(double(first.toBytes - first.fromBytes), separators) +
                        messages::kFirstPhaseRate + rateText(first.bitsPerSecond, separators) +
                        messages::kLaterPhaseRate + rateText(phases[1].bitsPerSecond, separators));
    } else if (steady(analysis)) {
        lines.push_back(messages::kSteadyRate + rateText(phases[0].bitsPerSecond, separators));
    } else {
        lines.push_back(extremes);
        extremesSaid = true;
    }
    for (std::string& stall : stallLines(analysis, separators)) lines.push_back(std::move(stall));
    if (!phases.empty() && !extremesSaid) lines.push_back(extremes);
    return lines;
}

std::vector<std::string> drawnCourseSummary(const std::vector<CoursePoint>& course, const CourseAnalysis& analysis,
                                            std::optional<double> wholeBitsPerSecond, bool underWay,
                                            const Separators& separators) {
    // Stays empty for fewer than two points, or when no time lies between the first and the last.
    const std::optional<double> drawn = course.size() < 2
                                            ? std::nullopt
                                            : bitsPerSecond(double(course.back().bytes - course.front().bytes),
                                                            course.back().seconds - course.front().seconds);
    // An ended copy's own rate comes first, in megabytes a second too, whatever its course.
    std::vector<std::string> lines;
    if (wholeBitsPerSecond)
        lines.push_back(messages::kWholeCourseRate + rateWithBytesText(*wholeBitsPerSecond, separators));
    // A course from 0 to 2 s has a drawn rate but no phases, being under 3 s, so it goes on below;
    // a single point ends here as too short.
    if (!analysis.phases.empty() || !drawn) {
        for (std::string& line : courseSummary(analysis, separators)) lines.push_back(std::move(line));
        return lines;
    }
    // No stall line is missed here: with no bytes moved at all, findStalls compares 0 < 0 and
    // reports none.
    if (course.back().bytes == course.front().bytes)
        return {underWay ? messages::kCourseTooShort : messages::kCourseNoData};
    if (!wholeBitsPerSecond) lines.push_back(messages::kWholeCourseRate + rateText(*drawn, separators));
    if (!underWay) lines.push_back(messages::kTooShortForPhases);
    for (std::string& stall : stallLines(analysis, separators)) lines.push_back(std::move(stall));
    return lines;
}

}  // namespace measure

/*
 * Turns the analysis into one or two lines of text: a lone notice when there are no phases, else a
 * line on the speed and one on the slowest and fastest second.
 */
#include "measure/course_summary.h"

#include "measure/amount_text.h"
#include "measure/messages.h"

namespace measure {

std::vector<std::string> courseSummary(const CourseAnalysis& analysis, const Separators& separators) {
    const std::vector<Phase>& phases = analysis.phases;
    // Must come first: the spans mean nothing without phases, and phases[0] below needs one.
    if (phases.empty()) return {messages::kCourseTooShort};
    std::string course;
    if (phases.size() == 1) {
        course = messages::kSteadyRate + rateText(phases[0].bitsPerSecond, separators);
    } else {
        const Phase& first = phases[0];
        // With two phases, the size of the first also tells where the speed changed.
        course = messages::kFirstPhase + sizeText(double(first.toBytes - first.fromBytes), separators) +
                 messages::kFirstPhaseRate + rateText(first.bitsPerSecond, separators) +
                 messages::kLaterPhaseRate + rateText(phases[1].bitsPerSecond, separators);
    }
    return {course, messages::kSlowestSecond + rateText(analysis.slowest.bitsPerSecond, separators) +
                        messages::kFastestSecond + rateText(analysis.fastest.bitsPerSecond, separators)};
}

}  // namespace measure

/*
 * Summarises repeated runs as two lines, one for times and one for rates. printSummary collects
 * both figures from each run, spreadOf reduces each list to median, minimum and maximum, and
 * spreadText joins the three with their captions through the formatter it is given.
 */
#include "cli/runs.h"

#include <algorithm>
#include <ostream>

#include "cli/cli_texts.h"
#include "measure/text/amount_text.h"

namespace cli {
namespace {

template <typename Text>
std::string spreadText(const Spread& spread, Text text) {
    return std::string(texts::kMedian) + " " + text(spread.median) + " / " + texts::kMinimum + " " +
           text(spread.minimum) + " / " + texts::kMaximum + " " + text(spread.maximum);
}

}  // namespace

// Takes its list by value because it sorts it; the ends are then the extremes. 4, 1, 3, 2 become
// 1, 2, 3, 4 with middle 2, so the median is (2 + 3) / 2 = 2.5.
Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}

void printSummary(std::ostream& out, const std::vector<RunRecord>& runs) {
    std::vector<double> seconds, rates;
    for (const RunRecord& run : runs) {
        seconds.push_back(run.seconds);
        rates.push_back(run.bitsPerSecond());
    }
    out << runs.size() << texts::kRunsSummary << '\n'
        << texts::kTimeCaption << ' ' << spreadText(spreadOf(seconds), [](double s) { return measure::timeText(s); })
        << '\n'
        << texts::kRateCaption << ' ' << spreadText(spreadOf(rates), [](double r) { return measure::rateText(r); })
        << std::endl;
}

std::string runHeading(unsigned number) { return std::to_string(number) + texts::kRunHeading; }

}  // namespace cli

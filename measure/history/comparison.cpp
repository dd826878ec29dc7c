/*
 * Sets a run's rate against those of earlier stored runs and words the result for display.
 * compare() drops damaged runs, turns the rest into rates and lets compareRates() work out the
 * figures; comparisonLines() then makes text of them. The first undamaged run given is taken as
 * the previous one, so callers must pass the latest run first.
 */
#include "measure/history/comparison.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

#include "measure/run/run_figures.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {

// A run without a shown rate counts as 0, which can pull the minimum and median down.
double comparedRate(const StoredRun& run) { return run.figures.shownBitsPerSecond.value_or(0); }

std::optional<Comparison> compareRates(const std::vector<double>& rates, double shownBitsPerSecond) {
    if (rates.empty()) return std::nullopt;
    const double before = rates.front();
    Comparison comparison;
    comparison.previousBitsPerSecond = before;
    comparison.runs = rates.size();
    // 120 after 100 gives 20; a previous rate of 0 gives 0 instead of a division by zero.
    comparison.changePercent = before > 0 ? (shownBitsPerSecond / before - 1) * 100 : 0;
    comparison.median = rates[*medianIndex(rates)];
    const auto [minimum, maximum] = std::minmax_element(rates.begin(), rates.end());
    comparison.minimum = *minimum;
    comparison.maximum = *maximum;
    return comparison;
}

std::optional<Comparison> compare(const std::vector<StoredRun>& given, double shownBitsPerSecond) {
    std::vector<StoredRun> earlier;
    std::copy_if(given.begin(), given.end(), std::back_inserter(earlier),
                 [](const StoredRun& run) { return !run.damaged; });
    std::vector<double> rates;
    for (const StoredRun& run : earlier) rates.push_back(comparedRate(run));
    std::optional<Comparison> comparison = compareRates(rates, shownBitsPerSecond);
    // Rates keep the order of the filtered runs, so the front of both is the same run.
    if (comparison) comparison->previous = earlier.front();
    return comparison;
}

std::string localTimeText(const std::string& atUtc) {
    std::tm utc{};
    // Text that doesn't parse is returned as it came.
    if (!::strptime(atUtc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc)) return atUtc;
    // timegm reads the fields as UTC, where mktime would apply the local zone.
    const std::time_t at = ::timegm(&utc);
    std::tm local{};
    ::localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::vector<std::string> comparisonLines(const Comparison& comparison) {
    std::vector<std::string> lines;
    // compareRates() alone leaves the previous run unset, which yields no lines.
    if (!comparison.previous) return lines;
    // Rounded before the sign is chosen, so -0.4 shows as "+0 %".
    const long change = std::lround(comparison.changePercent);
    lines.push_back(std::string(messages::kPreviousRun) + localTimeText(comparison.previous->atUtc) +
                    messages::kPreviousRunMiddle + rateText(comparison.previousBitsPerSecond) + messages::kThisRun +
                    (change >= 0 ? "+" : "") + std::to_string(change) + " %");
    if (comparison.runs >= 3)
        lines.push_back(std::string(messages::kSameDrivesStart) + std::to_string(comparison.runs) +
                        messages::kSameDrivesMiddle + rateText(comparison.median) + messages::kSameDrivesMinimum +
                        rateText(comparison.minimum) + messages::kSameDrivesMaximum + rateText(comparison.maximum));
    return lines;
}

}  // namespace measure

#include "measure/history/comparison.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {

std::optional<Comparison> compare(const std::vector<StoredRun>& given, double bitsPerSecond) {
    std::vector<StoredRun> earlier;
    std::copy_if(given.begin(), given.end(), std::back_inserter(earlier), [](const StoredRun& run) { return !run.damaged; });
    if (earlier.empty()) return std::nullopt;
    Comparison comparison{.previous = earlier.front(), .runs = earlier.size()};
    const double before = earlier.front().figures.shownBitsPerSecond.value_or(0);
    comparison.changePercent = before > 0 ? (bitsPerSecond / before - 1) * 100 : 0;
    std::vector<double> rates;
    for (const StoredRun& run : earlier) rates.push_back(run.figures.shownBitsPerSecond.value_or(0));
    std::sort(rates.begin(), rates.end());
    const std::size_t middle = rates.size() / 2;
    comparison.median = rates.size() % 2 ? rates[middle] : (rates[middle - 1] + rates[middle]) / 2;
    comparison.minimum = rates.front();
    comparison.maximum = rates.back();
    return comparison;
}

std::string localTimeText(const std::string& atUtc) {
    std::tm utc{};
    if (!::strptime(atUtc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc)) return atUtc;
    const std::time_t at = ::timegm(&utc);
    std::tm local{};
    ::localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::vector<std::string> comparisonLines(const Comparison& comparison) {
    std::vector<std::string> lines;
    if (!comparison.previous) return lines;
    const long change = std::lround(comparison.changePercent);
    lines.push_back(std::string(messages::kPreviousRun) + localTimeText(comparison.previous->atUtc) +
                    messages::kPreviousRunMiddle + rateText(comparison.previous->figures.shownBitsPerSecond.value_or(0)) + messages::kThisRun +
                    (change >= 0 ? "+" : "") + std::to_string(change) + " %");
    if (comparison.runs >= 3)
        lines.push_back(std::string(messages::kSameDrivesStart) + std::to_string(comparison.runs) +
                        messages::kSameDrivesMiddle + rateText(comparison.median) + messages::kSameDrivesMinimum +
                        rateText(comparison.minimum) + messages::kSameDrivesMaximum + rateText(comparison.maximum));
    return lines;
}

}  // namespace measure

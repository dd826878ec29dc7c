/*
 * Reduces one figure of repeated runs to its median and extremes.
 */
#include "cli/runs.h"

#include <algorithm>

namespace cli {

Spread spreadOf(const std::vector<measure::RunRecord>& runs, double (*figure)(const measure::RunFigures&)) {
    std::vector<double> values;
    for (const measure::RunRecord& run : runs) values.push_back(figure(run.figures));
    // For an empty list both iterators would be end(), which must not be dereferenced.
    const auto [minimum, maximum] = std::minmax_element(values.begin(), values.end());
    return {figure(measure::medianRun(runs)->figures), *minimum, *maximum};
}

}  // namespace cli

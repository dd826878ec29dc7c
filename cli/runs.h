#pragma once
// The spread of the times and rates of repeated runs.
#include <vector>

#include "measure/run/run_record.h"

namespace cli {

struct Spread {
    double median = 0, minimum = 0, maximum = 0;
};

// One figure of `runs` (at least one): its median is the median run's (measure::medianRun: of an
// even count, the slower of the middle two), so that a summary names one real run.
Spread spreadOf(const std::vector<measure::RunRecord>& runs, double (*figure)(const measure::RunFigures&));

}  // namespace cli

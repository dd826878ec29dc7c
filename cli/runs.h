#pragma once
// The spread of the times and rates of repeated runs.
#include <vector>

namespace cli {

struct Spread {
    double median = 0, minimum = 0, maximum = 0;
};

// Of at least one value; the median of an even count is the mean of the middle two.
Spread spreadOf(std::vector<double> values);

}  // namespace cli

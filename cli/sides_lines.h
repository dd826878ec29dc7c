#pragma once
// With --split, the lines after a run's results: the rate of each side alone, then which side
// limits the copy, where the figures say.
#include <iosfwd>
#include <optional>

#include "measure/run/limiting_side.h"
#include "measure/run/transfer_run.h"

namespace cli {

// The rate of a side alone that completed, at the steady clock's full resolution.
std::optional<double> aloneBitsPerSecond(const measure::Measurement& side);

void printSides(std::ostream& out, const measure::SidesAlone& sides, std::optional<measure::LimitingSide> limitedBy);

}  // namespace cli

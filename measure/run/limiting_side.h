#pragma once
// Which side limits a copy, from the copy's time and each side's time alone: the slower side,
// where the copy takes about as long as it does alone; both at once, where the copy takes
// clearly longer than either (one drive, or one bus, serving both).
#include <optional>

#include "measure/run/measurement.h"

namespace measure {

enum class LimitingSide {
    Source,       // reading the source is the slower side, and the copy is about as fast
    Destination,  // likewise writing the destination
    Contention,   // the copy takes more than 1.25 times the slower side alone
};

// Nothing where the figures fit neither: a copy between 1.15 and 1.25 times the slower side, or
// far faster than it (a cache the sides alone did not have), or a time that is not positive.
std::optional<LimitingSide> limitingSide(double copySeconds, double readSeconds, double writeSeconds);
// Of a run's copy and its sides alone, each at the steady clock's full resolution; nothing where
// a side or the copy did not complete.
std::optional<LimitingSide> limitingSide(const Measurement& copy, const SidesAlone& sides);

// "source", "destination", "contention"
const char* describe(LimitingSide side);
// The verdict as the user reads it.
const char* verdictText(LimitingSide side);

}  // namespace measure

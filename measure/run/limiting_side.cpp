/*
 * Judges a run by the ratio of the copy's time to that of the slower side alone. The overload for
 * measurements first checks that all three steps completed, then hands their times to the one for
 * plain seconds, which decides. A verdict then becomes either a short word or a message.
 */
#include "measure/run/limiting_side.h"

#include <algorithm>

#include "measure/text/messages.h"

namespace measure {
namespace {

constexpr double kWithin = 1.15;      // the copy is "about as fast" as a side alone
constexpr double kContention = 1.25;  // beyond this, the two sides hold each other up

}  // namespace

std::optional<LimitingSide> limitingSide(double copySeconds, double readSeconds, double writeSeconds) {
    // Written as a negation so that a NaN is turned away too.
    if (!(copySeconds > 0 && readSeconds > 0 && writeSeconds > 0)) return std::nullopt;
    const double slower = std::max(readSeconds, writeSeconds);
    const double ratio = copySeconds / slower;
    // With 10 s for reading and 6 s for writing, a copy of 13 s is contention, 12 s gives nothing,
    // 11 s gives the source, and 8 s gives nothing.
    if (ratio > kContention) return LimitingSide::Contention;
    if (ratio > kWithin || ratio < 1 / kWithin) return std::nullopt;
    // Equal times count as the source.
    return readSeconds >= writeSeconds ? LimitingSide::Source : LimitingSide::Destination;
}

std::optional<LimitingSide> limitingSide(const Measurement& copy, const SidesAlone& sides) {
    if (!copy.copy.copied || !sides.reading.copy.copied || !sides.writing.copy.copied) return std::nullopt;
    // Takes `elapsed`, since `seconds` holds the span as the results show it.
    auto seconds = [](const Measurement& m) { return std::chrono::duration<double>(m.elapsed).count(); };
    return limitingSide(seconds(copy), seconds(sides.reading), seconds(sides.writing));
}

const char* describe(LimitingSide side) {
    switch (side) {
    case LimitingSide::Source: return "source";
    case LimitingSide::Destination: return "destination";
    case LimitingSide::Contention: return "contention";
    }
    return "?";
}

const char* verdictText(LimitingSide side) {
    switch (side) {
    case LimitingSide::Source: return messages::kLimitedBySource;
    case LimitingSide::Destination: return messages::kLimitedByDestination;
    case LimitingSide::Contention: return messages::kLimitedByContention;
    }
    return "?";
}

}  // namespace measure

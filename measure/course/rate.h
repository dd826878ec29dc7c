#pragma once
// The one rate of the program: bits per second of a count of bytes over a span of seconds, in
// decimal multiples of bits as every rate it shows or writes.
#include <optional>

namespace measure {

// Nothing where no time passed (or a span that runs backwards): each caller says what it shows
// for that.
constexpr std::optional<double> bitsPerSecond(double bytes, double seconds) {
    if (!(seconds > 0)) return std::nullopt;
    return bytes * 8 / seconds;
}

// 0 where no time passed: for a stretch of a course, in which nothing can have moved then.
constexpr double bitsPerSecondOrZero(double bytes, double seconds) { return bitsPerSecond(bytes, seconds).value_or(0); }

}  // namespace measure

#pragma once
// How much the whole-drive check hands to the drive at once: sized by time, not bytes, from the
// rate the drive last showed, so that a piece takes about a tenth of a second and what is in
// flight about a quarter, on a stick of 2 MB/s as on an SSD. A fall of the rate is taken at
// once, a rise step by step: the pieces after a cache's end are small from the first slow one.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace measure {

class PiecePace {
public:
    static constexpr std::size_t kAlign = 4096;  // what O_DIRECT and the sectors both take
    static constexpr std::size_t kLargestPiece = 1 << 20;
    static constexpr std::size_t kLargestWindow = 4 << 20;

    // The bytes of the next piece.
    std::size_t piece() const { return sized(0.1, 64 << 10, kLargestPiece, 256 << 10); }
    // The bytes that may be on their way to the drive, not yet known to be there.
    std::size_t window() const { return sized(0.25, 256 << 10, kLargestWindow, 1 << 20); }

    void observe(std::uint64_t bytes, double seconds) {
        if (!(seconds > 0) || bytes == 0) return;
        const double seen = double(bytes) / seconds;
        rate_ = rate_ == 0 || seen < rate_ ? seen : (rate_ + seen) / 2;
    }

private:
    std::size_t sized(double seconds, std::size_t least, std::size_t most, std::size_t unknown) const {
        if (rate_ == 0) return unknown;
        const double bytes = std::clamp(rate_ * seconds, double(least), double(most));
        return std::max(kAlign, std::size_t(bytes) / kAlign * kAlign);
    }

    double rate_ = 0;  // bytes per second, 0 until seen
};

}  // namespace measure

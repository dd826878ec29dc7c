#pragma once
// The sectors of a fill as the read-back found them: a count of each kind, and where the bad ones
// lie as ranges of neighbouring sectors of one kind. The ranges are kept up to kMaxRanges, so that
// memory stays the same whatever the drive's size; the counts go on past them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "measure/drive_check/sector_check.h"

namespace measure {

struct SectorRange {
    std::uint64_t first = 0;  // a position in the fill, in sectors
    std::uint64_t count = 0;
    SectorKind kind = SectorKind::Corrupted;
};

class SectorVerdict {
public:
    static constexpr std::size_t kMaxRanges = 1024;

    // The sectors from `position` on, in order, each once.
    void add(std::uint64_t position, SectorKind kind, std::uint64_t count = 1);

    std::uint64_t count(SectorKind kind) const { return counts_[std::size_t(kind)]; }
    std::uint64_t sectors() const;
    std::uint64_t bad() const { return sectors() - count(SectorKind::Good); }
    // The bytes the drive gave back as they were written.
    std::uint64_t heldBytes() const { return count(SectorKind::Good) * kSectorBytes; }
    const std::vector<SectorRange>& badRanges() const { return ranges_; }
    // Bad sectors past the kept ranges: their counts hold, their places are not kept.
    bool rangesCut() const { return cut_; }

private:
    std::array<std::uint64_t, 4> counts_{};
    std::vector<SectorRange> ranges_;
    bool cut_ = false;
};

}  // namespace measure

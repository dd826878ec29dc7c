/*
 * Tallies sectors by kind and joins neighbouring bad ones into ranges.
 */
#include "measure/drive_check/sector_verdict.h"

namespace measure {

void SectorVerdict::add(std::uint64_t position, SectorKind kind, std::uint64_t count) {
    if (count == 0) return;
    counts_[std::size_t(kind)] += count;
    if (kind == SectorKind::Good) return;
    if (!ranges_.empty()) {
        SectorRange& last = ranges_.back();
        // With a last range of first 10 and count 2, position 12 of the same kind makes the count
        // 3; position 13 starts a new range.
        if (last.kind == kind && last.first + last.count == position) {
            last.count += count;
            return;
        }
    }
    if (ranges_.size() < kMaxRanges) {
        ranges_.push_back({position, count, kind});
    } else {
        cut_ = true;
    }
}

std::uint64_t SectorVerdict::sectors() const {
    std::uint64_t all = 0;
    for (const std::uint64_t n : counts_) all += n;
    return all;
}

}  // namespace measure

#pragma once
// What the whole-drive check writes into every 512-byte sector, and what a sector read back is
// found to be. A sector holds 64 words: its position in the fill (counted in sectors from the
// fill's start), then 63 words drawn from that position and the run's key. So a sector that
// holds another sector's data says whose it is, and zeros, noise or the sectors of an earlier
// fill (another key) match no position at all.
#include <cstddef>
#include <cstdint>

namespace measure {

inline constexpr std::size_t kSectorBytes = 512;
inline constexpr std::size_t kSectorWords = kSectorBytes / sizeof(std::uint64_t);

// A key for one run, from the system's random source (the clock where that fails).
std::uint64_t newFillKey();

// `sectors` sectors into `bytes` (at least sectors × kSectorBytes), the first at `firstPosition`.
void fillSectors(unsigned char* bytes, std::size_t sectors, std::uint64_t firstPosition, std::uint64_t key);

enum class SectorKind {
    Good,         // its own position and its whole data
    Changed,      // its own sector with one or two words different
    Corrupted,    // more words different, and no other sector's whole data either
    Overwritten,  // another sector's whole data: the drive wrote that one here too
};

// The sector at `bytes` read back where the fill put position `expected`; positions at or past
// `sectorsInFill` were never written, so data that claims one is corrupted.
SectorKind checkSector(const unsigned char* bytes, std::uint64_t expected, std::uint64_t key,
                       std::uint64_t sectorsInFill);

}  // namespace measure

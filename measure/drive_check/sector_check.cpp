/*
 * Writes position and key into sectors as a reproducible pattern, then judges read-back data by
 * computing the same pattern again, so no copy of the fill is kept. Filling and checking both draw
 * from SectorWords, and must use the same key and take the words in the same order, from index 1
 * on.
 */
#include "measure/drive_check/sector_check.h"

#include <chrono>
#include <cstring>

#include <sys/random.h>

namespace measure {
namespace {

// splitmix64: each word of a sector from the one before, seeded by the position and the key.
struct SectorWords {
    std::uint64_t state;
    SectorWords(std::uint64_t position, std::uint64_t key) : state(key ^ (position * 0xD1B54A32D192ED03ull)) {}
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

std::uint64_t wordAt(const unsigned char* bytes, std::size_t index) {
    std::uint64_t word;
    std::memcpy(&word, bytes + index * sizeof word, sizeof word);
    return word;
}

// How many of the sector's words differ from those of `position`, counting no further than `enough`.
unsigned wordsDifferent(const unsigned char* bytes, std::uint64_t position, std::uint64_t key, unsigned enough) {
    unsigned different = wordAt(bytes, 0) != position;
    SectorWords words(position, key);
    // Stops at the limit, so a sector of noise costs about three words, while one that matches is
    // compared to its end.
    for (std::size_t i = 1; i < kSectorWords && different < enough; ++i) different += wordAt(bytes, i) != words.next();
    return different;
}

}  // namespace

std::uint64_t newFillKey() {
    std::uint64_t key = 0;
    if (::getrandom(&key, sizeof key, 0) != sizeof key)
        key = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
    return key;
}

void fillSectors(unsigned char* bytes, std::size_t sectors, std::uint64_t firstPosition, std::uint64_t key) {
    for (std::size_t s = 0; s < sectors; ++s) {
        const std::uint64_t position = firstPosition + s;
        std::uint64_t words[kSectorWords];
        words[0] = position;
        SectorWords next(position, key);
        for (std::size_t i = 1; i < kSectorWords; ++i) words[i] = next.next();
        std::memcpy(bytes + s * kSectorBytes, words, kSectorBytes);
    }
}

SectorKind checkSector(const unsigned char* bytes, std::uint64_t expected, std::uint64_t key,
                       std::uint64_t sectorsInFill) {
    // A limit of 3 is enough to tell the kinds apart: 0, 1 and 2 are exact counts, and 3 means
    // three or more.
    const unsigned different = wordsDifferent(bytes, expected, key, 3);
    if (different == 0) return SectorKind::Good;
    if (different <= 2) return SectorKind::Changed;
    const std::uint64_t claimed = wordAt(bytes, 0);
    // Where position 7 is expected but word 0 says 3, the sector is overwritten only if its other
    // 63 words are those of position 3 under this key; a single difference makes it corrupted.
    if (claimed != expected && claimed < sectorsInFill && wordsDifferent(bytes, claimed, key, 1) == 0)
        return SectorKind::Overwritten;
    return SectorKind::Corrupted;
}

}  // namespace measure

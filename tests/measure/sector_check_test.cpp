// Each sector the whole-drive check reads back is told for what it holds: its own data, its own
// with a word or two gone wrong, another sector's, or nothing the fill wrote.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "measure/drive_check/sector_check.h"
#include "measure/drive_check/sector_verdict.h"

namespace {

using measure::SectorKind;

// The fill's key: a sector made with another one, such as kKey + 1, must not pass as this fill's,
// even at its own position.
constexpr std::uint64_t kKey = 0x1234'5678'9abc'def0ull;
// The fill covers positions 0 to 999, so data of sector 700 can be another sector's, while 1007
// lies past the end.
constexpr std::uint64_t kSectors = 1000;

// One sector just as the fill writes it at this position under this key; the cases then damage it
// or read it back at the wrong place.
std::vector<unsigned char> sectorOf(std::uint64_t position, std::uint64_t key = kKey) {
    std::vector<unsigned char> bytes(measure::kSectorBytes);
    measure::fillSectors(bytes.data(), 1, position, key);
    return bytes;
}

// Flips a single bit in the fourth byte of an 8-byte word: word 40 is changed at byte 323. A
// second flip of the same word would undo the first, so each case names different words.
void flipWord(std::vector<unsigned char>& bytes, std::size_t word) { bytes[word * 8 + 3] ^= 0x10; }

TEST(SectorCheck, EachSectorIsToldForWhatItHolds) {
    struct Case {
        const char* what;
        std::function<std::vector<unsigned char>()> read;  // what the drive gave back at position 7
        SectorKind kind;
    };
    const std::vector<Case> cases = {
        {"its own", [] { return sectorOf(7); }, SectorKind::Good},
        {"a word of its data wrong",
         [] {
             auto s = sectorOf(7);
             flipWord(s, 40);
             return s;
         },
         SectorKind::Changed},
        {"its position word wrong",
         [] {
             auto s = sectorOf(7);
             // With word 0 damaged the rest must still show the sector as its own, not as
             // another's.
             flipWord(s, 0);
             return s;
         },
         SectorKind::Changed},
        {"two words wrong",
         [] {
             auto s = sectorOf(7);
             flipWord(s, 1);
             // Two wrong words are the most that still count as Changed; the next case, with
             // three, is Corrupted.
             flipWord(s, 63);
             return s;
         },
         SectorKind::Changed},
        {"three words wrong",
         [] {
             auto s = sectorOf(7);
             for (int w : {1, 2, 3}) flipWord(s, w);
             return s;
         },
         SectorKind::Corrupted},
        {"another sector's whole data", [] { return sectorOf(700); }, SectorKind::Overwritten},
        {"another sector's with a word wrong",
         [] {
             auto s = sectorOf(700);
             // The allowance for wrong words holds only for the sector's own data: one flip here
             // turns Overwritten into Corrupted.
             flipWord(s, 9);
             return s;
         },
         SectorKind::Corrupted},
        {"a sector past the fill's end", [] { return sectorOf(kSectors + 7); }, SectorKind::Corrupted},
        {"zeros", [] { return std::vector<unsigned char>(measure::kSectorBytes, 0); }, SectorKind::Corrupted},
        {"its own place of an earlier fill", [] { return sectorOf(7, kKey + 1); }, SectorKind::Corrupted},
        {"another place of an earlier fill", [] { return sectorOf(700, kKey + 1); }, SectorKind::Corrupted},
    };
    for (const Case& c : cases) {
        const auto bytes = c.read();
        // Every case is checked as if read at position 7, whatever position its data was made for.
        EXPECT_EQ(measure::checkSector(bytes.data(), 7, kKey, kSectors), c.kind) << c.what;
    }
}

// At position 0 a zeroed word equals the position itself, so zeros must be refused on the rest of
// the data.
TEST(SectorCheck, SectorZeroOfZerosIsNoGoodSector) {
    const std::vector<unsigned char> zeros(measure::kSectorBytes, 0);
    EXPECT_EQ(measure::checkSector(zeros.data(), 0, kKey, kSectors), SectorKind::Corrupted);
}

TEST(SectorVerdict, NeighboursOfOneKindAreOneRangeAndTheRangesStayBounded) {
    measure::SectorVerdict verdict;
    verdict.add(0, SectorKind::Good, 10);
    verdict.add(10, SectorKind::Overwritten, 5);
    verdict.add(15, SectorKind::Overwritten);
    verdict.add(16, SectorKind::Corrupted);
    verdict.add(17, SectorKind::Good);
    verdict.add(18, SectorKind::Corrupted);
    // Sector 15 extends the range 10 to 14; 16 touches it but is of another kind, and the good 17
    // parts 16 from 18.
    ASSERT_EQ(verdict.badRanges().size(), 3u);
    EXPECT_EQ(verdict.badRanges()[0].first, 10u);
    EXPECT_EQ(verdict.badRanges()[0].count, 6u);
    EXPECT_EQ(verdict.count(SectorKind::Good), 11u);
    EXPECT_EQ(verdict.bad(), 8u);
    EXPECT_EQ(verdict.heldBytes(), 11u * measure::kSectorBytes);
    EXPECT_FALSE(verdict.rangesCut());

    // Every other sector bad: the counts go on, the ranges stop growing.
    measure::SectorVerdict scattered;
    // The odd sectors are bad and never touch, which makes twice kMaxRanges separate ranges.
    for (std::uint64_t s = 0; s < 4 * measure::SectorVerdict::kMaxRanges; ++s)
        scattered.add(s, s % 2 ? SectorKind::Changed : SectorKind::Good);
    EXPECT_EQ(scattered.badRanges().size(), measure::SectorVerdict::kMaxRanges);
    EXPECT_TRUE(scattered.rangesCut());
    EXPECT_EQ(scattered.count(SectorKind::Changed), 2 * measure::SectorVerdict::kMaxRanges);
}

}  // namespace

// The room files take in whole blocks, for the block size the destination turns out to have.
#include <gtest/gtest.h>

#include "measure/copy/allocated_bytes.h"
#include "measure/text/filled.h"

using measure::AllocatedBytes;

TEST(AllocatedBytes, EachFileRoundedUpToTheBlock) {
    AllocatedBytes files;
    for (std::uint64_t size : {0ull, 1ull, 4096ull, 4097ull, 1ull << 20}) files.add(size);
    struct Case {
        std::uint64_t block, expected;
    } cases[] = {
        {512, 512 + 4096 + 4608 + (1u << 20)},
        {4096, 4096 + 4096 + 8192 + (1u << 20)},
        {1u << 20, 3 * (1u << 20) + (1u << 20)},
        // Odd block sizes: the largest power of two that divides them, never more than they take.
        {6144, 2048 + 4096 + 6144 + (1u << 20)},
        {4u << 20, 4 * (1u << 20)},
        {0, 512 + 4096 + 4608 + (1u << 20)},
    };
    for (const Case& c : cases) EXPECT_EQ(files.at(c.block), c.expected) << c.block;
}

TEST(Filled, EachPlaceholderTakesTheNextValue) {
    EXPECT_EQ(measure::filled("必要 {}、空き {}", {"3 Mバイト", "1 Mバイト"}), "必要 3 Mバイト、空き 1 Mバイト");
    EXPECT_EQ(measure::filled("{} and {}", {"one"}), "one and {}");  // a missing value leaves its mark
    EXPECT_EQ(measure::filled("none", {"extra"}), "none");
}

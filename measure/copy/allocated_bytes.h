#pragma once
// The room files take on a file system that gives them whole blocks: each file's size rounded
// up to the block, summed as a walk meets the files for every block size from 512 bytes to
// 1 MiB, so that the walk need not know where the files will go.
#include <array>
#include <bit>
#include <cstdint>

namespace measure {

class AllocatedBytes {
public:
    void add(std::uint64_t size) {
        for (std::size_t i = 0; i < sums_.size(); ++i) {
            const std::uint64_t block = kSmallest << i;
            sums_[i] += (size + block - 1) / block * block;
        }
    }

    // At `blockSize`: exact for a power of two up to 1 MiB. Any other block size is a multiple of
    // the largest power of two that divides it, whose sum it never falls below: that sum is taken,
    // so that a file system's odd block size never makes the files look larger than they are.
    std::uint64_t at(std::uint64_t blockSize) const {
        std::size_t i = 0;
        while (i + 1 < sums_.size() && (kSmallest << (i + 1)) <= blockSize && blockSize % (kSmallest << (i + 1)) == 0)
            ++i;
        return sums_[i];
    }

private:
    static constexpr std::uint64_t kSmallest = 512;
    std::array<std::uint64_t, 12> sums_{};  // 512 bytes to 1 MiB
};

}  // namespace measure

#include "measure/copy/incompressible_data.h"

#include <algorithm>
#include <cstring>

namespace measure {
namespace {

// splitmix64: fast, and random enough that no compressor finds anything.
std::uint64_t nextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

IncompressibleData::IncompressibleData(std::size_t bytes) : buffer_(std::max(kBlock, bytes / kBlock * kBlock)) {
    std::uint64_t state = 0x7472616e73666572ULL;
    for (std::size_t i = 0; i < buffer_.size(); i += sizeof(std::uint64_t)) {
        const std::uint64_t value = nextRandom(state);
        std::memcpy(buffer_.data() + i, &value, sizeof value);
    }
}

const char* IncompressibleData::at(std::uint64_t offset, std::size_t& wanted) {
    // The buffer's blocks line up with the file's: its size is a multiple of the block size.
    const std::size_t start = std::size_t(offset % buffer_.size());
    wanted = std::min(wanted, buffer_.size() - start);
    for (std::size_t block = (start + kBlock - 1) / kBlock * kBlock; block < start + wanted; block += kBlock) {
        const std::uint64_t stamp = offset + (block - start);
        std::memcpy(buffer_.data() + block, &stamp, sizeof stamp);
    }
    return buffer_.data() + start;
}

}  // namespace measure

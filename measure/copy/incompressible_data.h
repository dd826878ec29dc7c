#pragma once
// Data that no file system can store more cheaply than it is: pseudo-random bytes, made before
// any clock starts, in a buffer of a few MiB that is written again and again. Each 4 KiB block
// carries its offset in the file in its first bytes, so that no two blocks of the file are equal
// and neither compression nor deduplication gains anything.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace measure {

class IncompressibleData {
public:
    static constexpr std::size_t kBlock = 4096;
    explicit IncompressibleData(std::size_t bytes = std::size_t(4) << 20);

    // The data for the file's bytes from `offset` on: `wanted` is cut to what the buffer has from
    // there. Valid until the next call.
    const char* at(std::uint64_t offset, std::size_t& wanted);
    std::size_t size() const { return buffer_.size(); }

private:
    std::vector<char> buffer_;
};

}  // namespace measure

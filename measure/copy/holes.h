#pragma once
// The holes of a file (SEEK_HOLE/SEEK_DATA): the bytes of it that no drive holds and a copy reads
// as zeros without reading them, which flatters its rate.
#include <cstdint>

namespace measure {

// The bytes of the first `size` of the open file `fd` that are holes; 0 where the file system
// cannot tell. The file's offset is at 0 again afterwards.
std::uint64_t holeBytes(int fd, std::uint64_t size);

}  // namespace measure

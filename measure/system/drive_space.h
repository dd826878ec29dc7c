#pragma once
// The room a file system grants this user, as statvfs reports it.
#include <cstdint>
#include <optional>

namespace measure {

struct SpaceOnDrive {
    std::uint64_t blockSize = 0;     // f_frsize: the unit of the block counts below
    std::uint64_t totalBlocks = 0;   // 0 where the file system reports no size (many FUSE servers)
    std::uint64_t freeBlocks = 0;    // f_bavail: what this user may take, less the root's reserve
    std::uint64_t totalEntries = 0;  // 0 where it keeps no count of them (btrfs)
    std::uint64_t freeEntries = 0;   // f_favail

    std::uint64_t freeBytes() const { return freeBlocks * blockSize; }
    std::uint64_t totalBytes() const { return totalBlocks * blockSize; }
};

// Of the file system `fd` (an O_PATH handle will do) lies on; nothing where it cannot be asked.
std::optional<SpaceOnDrive> spaceOf(int fd);

}  // namespace measure

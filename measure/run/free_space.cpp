/*
 * Weighs a copy's needs against the file system's free space, bytes before entries, so a copy
 * short of both is reported as short of bytes.
 */
#include "measure/run/free_space.h"

namespace measure {

std::uint64_t roundedToBlocks(std::uint64_t bytes, std::uint64_t blockSize) {
    if (blockSize == 0) return bytes;
    // 5000 bytes in 4096-byte blocks: 9095 / 4096 gives 2, so 8192.
    return (bytes + blockSize - 1) / blockSize * blockSize;
}

std::optional<SpaceShortage> spaceShortage(const SpaceOnDrive& drive, const SpaceNeeded& needed) {
    if (drive.totalBlocks != 0 && drive.blockSize != 0) {
        const std::uint64_t available = drive.freeBlocks * drive.blockSize + needed.freedBytes;
        if (needed.bytes > available) return SpaceShortage{SpaceShortage::Of::Bytes, needed.bytes, available};
    }
    if (drive.totalEntries != 0 && needed.entries > drive.freeEntries)
        return SpaceShortage{SpaceShortage::Of::Entries, needed.entries, drive.freeEntries};
    return std::nullopt;
}

}  // namespace measure

#pragma once
// Whether the destination's file system can hold the copy, asked before anything is written: a
// copy that cannot fit would fill the drive for nothing, and as root eat the reserve kept for
// the system.
#include <cstdint>
#include <optional>

#include "measure/system/drive_space.h"

namespace measure {

// What the copy needs there: its files' bytes as that file system's blocks hold them, the
// entries it makes (files, folders and links), and what the copy frees before it writes.
struct SpaceNeeded {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
    std::uint64_t freedBytes = 0;
};

struct SpaceShortage {
    enum class Of { Bytes, Entries } of = Of::Bytes;
    std::uint64_t needed = 0, available = 0;
    friend bool operator==(const SpaceShortage&, const SpaceShortage&) = default;
};

// What is short, or nothing where the copy fits or the file system says too little to tell.
std::optional<SpaceShortage> spaceShortage(const SpaceOnDrive& drive, const SpaceNeeded& needed);

// A file's size as whole blocks of `blockSize`.
std::uint64_t roundedToBlocks(std::uint64_t bytes, std::uint64_t blockSize);

}  // namespace measure

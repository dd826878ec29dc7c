#pragma once
// Checking a copy: after it is measured (outside its time), the copy is read back from its
// drive, its cached pages dropped first, and compared with the held source byte for byte.
#include <cstdint>
#include <optional>

#include "measure/destination.h"
#include "measure/source.h"

namespace measure {

struct ReadBack {
    bool read = false;  // the copy could be read back whole (else `error` says why)
    int error = 0;
    bool equal = false;
    std::optional<std::uint64_t> firstDifference;  // the offset of the first byte that differs
    std::uint64_t bytes = 0;                       // read back
    double seconds = 0;
    double bitsPerSecond() const { return seconds > 0 ? double(bytes) * 8 / seconds : 0; }
};

// `device` and `inode`: the copy's, so that nothing put at the name since is taken for it.
ReadBack readBack(const Source& source, const Destination& destination, dev_t device, ino_t inode);

}  // namespace measure

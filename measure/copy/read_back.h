#pragma once
// Checking a copy: after it is measured (outside its time), the copy is read back from its
// drive, its cached pages dropped first, and compared with the held source byte for byte.
#include <cstdint>
#include <optional>
#include <string>

#include "measure/copy/copy_control.h"
#include "measure/copy/destination.h"
#include "measure/copy/discarded_copy.h"
#include "measure/copy/source.h"
#include "measure/copy/unique_fd.h"
#include "measure/course/rate.h"

namespace measure {

struct ReadBack {
    bool read = false;  // the copy could be read back whole (else `error` says why, or `stopped`)
    int error = 0;
    bool stopped = false;  // asked to stop part way: neither equal nor different
    bool equal = false;
    std::optional<std::uint64_t> firstDifference{};  // the offset of the first byte that differs
    // Of a folder's copy: the first file that differs or is missing, relative to the top folder.
    std::string firstDifferentPath{};
    std::uint64_t bytes = 0;  // read back
    // The time the copy's own reads took: the comparison reads the source too, which may be the
    // slower drive, and the rate says how fast the copy reads back.
    double seconds = 0;
    double bitsPerSecond() const { return bitsPerSecondOrZero(double(bytes), seconds); }
};

// `device` and `inode`: the copy's, so that nothing put at the name since is taken for it.
// `bytes`: what the copy moved, which is what it is compared over; a source that grew during the
// copy still has its first `bytes` in the copy. The control's stop request is looked at between
// pieces, and its progress hears of every piece compared.
ReadBack readBack(const Source& source, const Destination& destination, dev_t device, ino_t inode, std::uint64_t bytes,
                  const CopyControl& control = {});
// The same for a copy the caller has opened (or -1 with errno) and found to be the copy.
ReadBack readBack(const Source& source, const UniqueFd& copy, dev_t device, ino_t inode, std::uint64_t bytes,
                  const CopyControl& control = {});
// The same for a copy that never got a name, read through a descriptor of its own on it.
ReadBack readBack(const Source& source, const DiscardedCopy& copy, std::uint64_t bytes,
                  const CopyControl& control = {});

}  // namespace measure

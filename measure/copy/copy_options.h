#pragma once
// How a copy moves its data; the defaults are what the program uses, the benchmark and the
// tests choose others.
#include <cstddef>

#include "measure/copy/copy_calls.h"
#include "measure/copy/copy_result.h"

namespace measure {

struct CopyOptions {
    CopyMethod firstMethod = CopyMethod::Splice;
    // The most data handed to the drive at a time; the previous window is waited for and
    // dropped from the cache while the next one fills, so little stays dirty or cached. Windows
    // start at 1 MiB and grow to this while the drive keeps up.
    std::size_t window = std::size_t(8) << 20;
    // The most one call moves: small enough that a stop request is seen soon on a slow drive. The
    // pipe for splice is made this large where the system allows it.
    std::size_t piece = std::size_t(1) << 20;
    CopyCalls* calls = nullptr;  // the real system calls when null
};

inline constexpr std::size_t kReadWriteBuffer = std::size_t(4) << 20;

}  // namespace measure

#pragma once
// The checks on one more copy of each case, after the timed runs: what the copy left on the drive
// and in the cache, its memory, what cp leaves cached, and what a clone would have shown.
#include <cstdint>
#include <string>

#include "bench/result_table.h"
#include "bench/runs.h"

namespace bench {

// Copies the source once more in a process of its own (self --copy-once FROM TO) and describes
// what it left; sets the row's memory, the copy's peak RSS above that of a copy of nothing.
std::string checkCopy(const std::string& self, const Place& place, const std::string& source, const std::string& copy,
                      std::uint64_t size, Row& row);

// This process's resident-set high-water mark (VmHWM) in KiB, -1 when it cannot be read.
long ownPeakKiB();

}  // namespace bench

#pragma once
// The study of the copy's window and piece sizes (copy_bench --study): the settings timed
// against each other, and how soon a stop request is seen with each on a throttled drive.
#include <cstdint>
#include <string>

#include "bench/runs.h"

namespace bench {

// The median of alternated cold runs of the program's copy with each setting, and each one's
// ratio to the copy's own window and piece.
void studySizes(const Place& place, std::uint64_t size, int runs);

// How long a stop request waits with each setting, the device's reads and writes throttled to
// 16 MiB/s (where the system offers cgroup v1 blkio throttling; otherwise it says so).
void studyStop(const Place& place, const std::string& device);

}  // namespace bench

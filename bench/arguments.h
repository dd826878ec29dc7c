#pragma once
// The bench's command line (see copy_bench.cpp's header for the options).
#include <cstdint>
#include <string>
#include <vector>

#include "bench/runs.h"

namespace bench {

struct Arguments {
    std::string folder = "build/bench", tmpfs, cli;
    std::string only;  // ",ext4,disk,": the places asked for, each between commas; empty: all
    std::vector<std::uint64_t> sizes = {64 * kMiB, kGiB};
    int runs = 9;
    bool quick = false, study = false, times = false;
    bool trees = false;  // the tree rows instead of the file rows
};

// Throws std::runtime_error on an unknown argument or a missing value.
Arguments parse(int argc, char** argv);

// Whether --only leaves the place in.
bool wanted(const Arguments& args, const std::string& label);

}  // namespace bench

#pragma once
// The bench's results: one row per place and size, printed as a table, the checks on one more
// copy, and the goals the copy is held to.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The medians of one place and size, in seconds.
struct Row {
    std::string place;
    std::uint64_t size = 0;
    int runs = 0;
    double copy = NAN, cp = NAN, dd = NAN, limit = NAN, cli = NAN, flush = NAN;
    double cliNoHistory = NAN;  // the command line with --no-history
    std::string limitBy;
    double sendfile = NAN, splice = NAN, readWrite = NAN;
    double copySpread = NAN;  // (slowest - fastest) / median of the copy's runs
    bool memoryKnown = false;
    long memoryKiB = 0;  // the copy's resident-memory high-water mark above a copy of nothing
    std::string facts;   // clone and cache checks
    bool cross = false;
};

void printTable(const std::vector<Row>& rows);
// At 1 GiB: copy/limit (1.05, from ext4 to XFS 1.15) and copy against cp and dd; the copy's
// memory at 64 MiB and 1 GiB.
void printGoals(const std::vector<Row>& rows);
// The last line, for 1 GiB on ext4 (on the folder's disk without the images).
void printHeadline(const std::vector<Row>& rows);

}  // namespace bench

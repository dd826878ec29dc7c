/*
 * Prints the finished rows to stdout: the table with the limits and checks, the verdicts on the
 * goals, and a closing line of ratios. The rows are only read, and the ratios are worked out while
 * printing. A median that is missing is NAN, and a NAN fails each <= test, so a goal resting on
 * one reads as not met; the command line's columns and goals are instead replaced by dashes or
 * left out.
 */
#include "bench/result_table.h"

#include <cstdio>

#include "bench/runs.h"

namespace bench {
namespace {

// The row the headline and the memory goal are read from: ext4 where there is one, else the disk.
const Row* headline(const std::vector<Row>& rows, std::uint64_t size) {
    // An ext4 row replaces a disk row found earlier, and a disk row counts only while nothing is
    // found, so the order of the rows does not decide between them. Null when the size has
    // neither.
    const Row* found = nullptr;
    for (const Row& r : rows)
        if (r.size == size && (r.place == "ext4" || (r.place == "disk" && !found))) found = &r;
    return found;
}

}  // namespace

void printTable(const std::vector<Row>& rows) {
    std::printf("\n%-12s %6s %4s %8s %8s %8s %8s %-10s %8s %7s %7s %10s %8s %9s %8s %9s %7s\n", "file system", "size",
                "runs", "copy s", "cp s", "dd s", "limit s", "(by)", "cli s", "copy/cp", "copy/dd", "copy/limit",
                "cli/copy", "hist/none", "flush ms", "memory", "spread");
    for (const Row& r : rows) {
        // Dashes stay where nothing was measured; cliRatio fills two columns, cli/copy and
        // hist/none.
        char cli[32] = "       -", cliRatio[64] = "       -          -", memory[32] = "        -";
        if (!std::isnan(r.cli)) {
            std::snprintf(cli, sizeof cli, "%8.3f", r.cli);
            std::snprintf(cliRatio, sizeof cliRatio, "%8.3f %9.3f", r.cli / r.copy, r.cli / r.cliNoHistory);
        }
        if (r.memoryKnown) std::snprintf(memory, sizeof memory, "%+6ld KiB", r.memoryKiB);
        // Flush is kept in seconds and spread as a fraction: 0.012 prints as 12.0 ms and 0.05 as
        // 5%.
        std::printf("%-12s %6s %4d %8.3f %8.3f %8.3f %8.3f %-10s %s %7.3f %7.3f %10.3f %s %8.1f %9s %6.0f%%\n",
                    r.place.c_str(), sizeName(r.size).c_str(), r.runs, r.copy, r.cp, r.dd, r.limit, r.limitBy.c_str(),
                    cli, r.copy / r.cp, r.copy / r.dd, r.copy / r.limit, cliRatio, r.flush * 1000, memory,
                    r.copySpread * 100);
    }
    std::printf("\nlimits (median s): ");
    for (const Row& r : rows)
        std::printf("%s %s: sendfile %.3f, splice %.3f, read/write %.3f;  ", r.place.c_str(), sizeName(r.size).c_str(),
                    r.sendfile, r.splice, r.readWrite);
    std::printf(
        "\n\nchecks (one more copy of each, in a process of its own; memory = its peak RSS above a copy of "
        "nothing):\n");
    for (const Row& r : rows) std::printf("  %s %s: %s\n", r.place.c_str(), sizeName(r.size).c_str(), r.facts.c_str());
}

void printGoals(const std::vector<Row>& rows) {
    std::printf("\ngoals at 1 GiB (64 MiB is printed, not held: the noise there is about 1.4x):\n");
    auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    for (const Row& r : rows) {
        if (r.size != kGiB) continue;
        // A copy of 1.10 s against a limit of 1.00 s gives 1.10, which meets the bound between two
        // file systems but not the one within a single file system.
        const double bound = r.cross ? 1.15 : 1.05;
        std::printf("  %-12s copy/limit %.3f <= %.2f: %s;  copy <= cp (%.3f): %s;  copy <= dd (%.3f): %s",
                    r.place.c_str(), r.copy / r.limit, bound, verdict(r.copy / r.limit <= bound), r.copy / r.cp,
                    verdict(r.copy <= r.cp), r.copy / r.dd, verdict(r.copy <= r.dd));
        if (!std::isnan(r.cli))
            std::printf(";  cli/copy %.3f <= 1.05: %s;  with history/without %.3f <= 1.05: %s", r.cli / r.copy,
                        verdict(r.cli / r.copy <= 1.05), r.cli / r.cliNoHistory,
                        verdict(r.cli / r.cliNoHistory <= 1.05));
        std::printf("\n");
    }
    // Held to the growth between the two sizes, not to the amount: +300 KiB and +900 KiB differ by
    // 600, under 1024, and meet the goal. Without both figures the line is left out.
    const Row* small = headline(rows, 64 * kMiB);
    const Row* large = headline(rows, kGiB);
    if (small && large && small->memoryKnown && large->memoryKnown)
        std::printf("  memory flat: %+ld KiB at 64 MiB, %+ld KiB at 1 GiB: %s\n", small->memoryKiB, large->memoryKiB,
                    verdict(large->memoryKiB - small->memoryKiB < 1024));
}

void printHeadline(const std::vector<Row>& rows) {
    // Prints nothing when there is no 1 GiB row for ext4 or the disk.
    if (const Row* r = headline(rows, kGiB))
        std::printf("copy/cp median ratio: %.3f, copy/limit median ratio: %.3f, copy/dd median ratio: %.3f\n",
                    r->copy / r->cp, r->copy / r->limit, r->copy / r->dd);
}

}  // namespace bench

/*
 * Makes further, untimed copies and describes their effects in one string, while the memory figure
 * goes into the row. Peak memory comes from child processes that run this same program with
 * --copy-once and print ownPeakKiB. The source and copy paths are reused throughout, so each state
 * must be read before the next coldStart and copy replace it. The copy is removed at the end, but
 * the source is left to the caller.
 */
#include "bench/copy_checks.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "bench/contenders.h"
#include "bench/file_facts.h"
#include "bench/process.h"

namespace bench {
namespace {

// The program's copy in a process of its own, which reports its peak resident set (VmHWM: the
// rusage of a child also counts the parent's memory it was started from).
long copyPeakKiB(const std::string& self, const std::string& from, const std::string& to) {
    const ProcessResult r = runProcess({self, "--copy-once", from, to}, true);
    // The child's output is its peak as a bare number; -1 marks a child that failed.
    return r.succeeded ? std::atol(r.output.c_str()) : -1;
}

std::string mib(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / double(kMiB));
    return text;
}

}  // namespace

// What the copy left: shared extents, space taken, pages still cached; and what a clone shows.
std::string checkCopy(const std::string& self, const Place& place, const std::string& source, const std::string& copy,
                      std::uint64_t size, Row& row) {
    std::string facts;
    // A copy of nothing: the same process, threads and buffer, no data.
    const std::string empty = place.sourceFolder + "/bench-empty", emptyCopy = place.copyFolder + "/bench-empty-copy";
    makeSource(empty, 0);
    ::unlink(emptyCopy.c_str());
    // The baseline to subtract: with 6000 KiB for the empty copy and 15000 KiB for the real one,
    // the row gets 9000 KiB.
    const long base = copyPeakKiB(self, empty, emptyCopy);
    ::unlink(emptyCopy.c_str());
    ::unlink(empty.c_str());

    coldStart(place, source, copy);
    const std::uint64_t before = freeBytes(place.copyFolder);
    const long peak = copyPeakKiB(self, source, copy);
    // Read right after the copy, before the cp comparison and the clones below change what is
    // cached.
    const std::int64_t cachedSource = cachedBytes(source), cachedCopy = cachedBytes(copy);
    // Converted to double before subtracting, because free space can grow meanwhile if something
    // else is deleted, and an unsigned difference would then wrap to a huge number.
    const double taken = double(before) - double(freeBytes(place.copyFolder));
    // If either child failed, the row's memory stays untouched, memoryKnown included.
    if (peak >= 0 && base >= 0) {
        row.memoryKiB = peak - base;
        row.memoryKnown = true;
    }
    const Extents extents = extentsOf(copy);
    facts += "copy: space taken " + mib(taken) + " of " + mib(double(size));
    facts += extents.known
                 ? ", " + std::to_string(extents.count) + " extents, shared " + mib(double(extents.sharedBytes))
                 : ", no FIEMAP";
    if (place.disk)
        facts += "; cached after it: source " + mib(double(cachedSource)) + ", copy " + mib(double(cachedCopy));
    facts += "; peak RSS " + std::to_string(peak) + " KiB (" + std::to_string(base) + " KiB copying nothing)";

    if (place.disk) {
        coldStart(place, source, copy);
        cpAndSync(source, copy);
        facts += "\n    cp: cached after it: source " + mib(double(cachedBytes(source))) + ", copy " +
                 mib(double(cachedBytes(copy)));
    }
    if (place.canClone) {
        std::vector<double> times;
        double cloneTaken = 0;
        Extents cloneExtents;
        // Three clones give a median time; the space and extents reported are those of the last
        // one that worked. A failed clone ends the loop, keeping earlier results. The time
        // includes the flush, since cloneCopy ends with one.
        for (int i = 0; i < 3; ++i) {
            coldStart(place, source, copy);
            // Taken anew in each round, after coldStart, as the starting point for this clone
            // alone.
            const std::uint64_t free0 = freeBytes(place.copyFolder);
            const auto start = Clock::now();
            if (!cloneCopy(source, copy)) break;
            times.push_back(seconds(Clock::now() - start));
            cloneTaken = double(free0) - double(freeBytes(place.copyFolder));
            cloneExtents = extentsOf(copy);
        }
        char text[200];
        std::snprintf(text, sizeof text,
                      "\n    clone (copy_file_range, same file system): %.3f s, space taken %s, shared %s",
                      median(times), mib(cloneTaken).c_str(), mib(double(cloneExtents.sharedBytes)).c_str());
        facts += text;
    }
    ::unlink(copy.c_str());
    return facts;
}

long ownPeakKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    // sscanf returns 1 only on the VmHWM line, where the space in the format also matches a tab;
    // other lines leave kib at -1.
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

}  // namespace bench

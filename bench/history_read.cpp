/*
 * Fills a history database in a temporary folder with made-up runs, then times how long the lookup
 * of earlier runs between the same two drives takes. Filling is not timed; the lookup is repeated
 * and its median set against kGoalMilliseconds. The run asked about is numbered one past the last
 * stored, so it is not itself in the history. A missed goal is only printed, whereas a failing
 * database call throws.
 */
#include "bench/history_read.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <stdlib.h>

#include "bench/runs.h"
#include "measure/history/history.h"
#include "measure/run/run_figures.h"

namespace bench {
namespace {

constexpr int kHistoryRuns = 10000;
constexpr double kGoalMilliseconds = 5;

// Both ends get the same name and file system, so the fingerprint is all that tells the two drives
// apart.
measure::DriveEnd disk(const std::string& fingerprint) {
    return {
        .kind = measure::EndKind::Disks, .disks = {{.name = "sdb", .fingerprint = fingerprint}}, .fileSystem = "ext4"};
}

// A complete copy of 1 GiB between the same two drives, its time a little different each run.
measure::RunRecord copyNumber(int run) {
    const std::uint64_t bytes = std::uint64_t(1) << 30;
    // Gives 4.00 to 4.96 s, starting over every 97 runs: run 100 takes 4.03 s.
    const double seconds = 4 + (run % 97) / 100.0;
    measure::RunRecord record{.outcome = measure::Outcome::Copied,
                              .sourceBytes = bytes,
                              .sourceDrive = disk("ssd"),
                              .destinationDrive = disk("stick")};
    record.measurement = measure::Measurement{
        .seconds = seconds, .elapsed = std::chrono::nanoseconds(std::int64_t(seconds * 1e9) + 123456)};
    record.measurement->copy = {.copied = true, .bytes = bytes, .device = 2049, .inode = ino_t(1000 + run)};
    // Makes 41 evenly spaced points, both ends included: in run 0, point 20 is at 2 s and 512 MiB.
    // Multiplying before dividing makes the last point exactly the full size, and 40 GiB fits
    // easily in 64 bits.
    for (int point = 0; point <= 40; ++point)
        record.measurement->course.push_back({seconds * point / 40, bytes * std::uint64_t(point) / 40});
    // Comes last because the figures are worked out from the record filled in above.
    record.figures = measure::figuresOf(record);  // as a run's are, once it ends
    return record;
}

// The folder and everything in it, gone however the row ends.
struct Scratch {
    std::string path;
    // An empty path means no folder was made, so nothing is removed. The error_code form keeps a
    // failed removal from throwing in a destructor.
    ~Scratch() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

void printHistoryRead(const std::string& folder, int runs) {
    // Declared before the history, hence destroyed after it: the folder goes only once the
    // database object is gone, also when an exception leaves the function.
    Scratch scratch;
    std::string pattern = folder + "/history-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real folder
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder under " + folder);
    scratch.path = pattern;
    measure::Result<measure::History> opened = measure::History::open(scratch.path + "/history.sqlite3");
    if (!opened) throw std::runtime_error(opened.error());
    measure::History& history = *opened;
    for (int run = 0; run < kHistoryRuns; ++run)
        if (const auto kept = history.record(copyNumber(run), {.host = "bench", .version = "bench"}); !kept)
            throw std::runtime_error(kept.error());

    // What a run asks before it is kept: the earlier copies on its drives, their shown rates.
    const measure::RunRecord next = copyNumber(kHistoryRuns);
    std::vector<double> seconds;
    std::size_t read = 0;
    for (int time = 0; time < runs; ++time) {
        const auto start = std::chrono::steady_clock::now();
        const auto earlier =
            history.sameDrives(measure::endKey(next.sourceDrive), measure::endKey(next.destinationDrive), next.bytes());
        // The clock stops before the result is checked, so only the lookup and the making of its
        // keys are timed.
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!earlier) throw std::runtime_error(earlier.error());
        read = earlier->size();
    }
    const double milliseconds = median(seconds) * 1000;
    std::printf(
        "\nhistory, 10,000 runs: the comparison's read of %zu earlier runs on the same drives %.3f ms "
        "(median of %d) <= %.0f ms: %s\n",
        read, milliseconds, runs, kGoalMilliseconds, milliseconds <= kGoalMilliseconds ? "ok" : "MISSED");
}

}  // namespace bench

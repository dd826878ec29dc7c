/*
 * Times folder copies by the program and by cp, rsync and tar, then checks the program's peak
 * memory and how it ends after an interrupt. benchTrees first probes whether the program can copy
 * a folder; if not, its path becomes an empty string, which leaves its columns as dashes and skips
 * both later checks. benchTree fills one row for each pair of tree shape and place, and the table
 * is printed once all rows are done. Measured copies start from coldTreeStart, so that none gains
 * from pages an earlier one read.
 */
#include "bench/tree_bench.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "bench/file_facts.h"
#include "bench/process.h"
#include "bench/runs.h"
#include "bench/throttle.h"
#include "bench/tree_contenders.h"
#include "bench/tree_source.h"

namespace bench {
namespace {

const TreeShape kSmallFiles{10'000, 16 << 10};
const TreeShape kLargeFiles{1'000, kMiB};
const TreeShape kMemoryTree{100'000, 1 << 10};
const TreeShape kStopTree{256, kMiB};  // 16 s at the stop check's 16 MiB/s
constexpr double kMemoryGoalMiB = 32, kStopGoalSeconds = 1;

// One line of the table. A time that stays NAN was not measured, and printTreeTable shows a dash
// for it in the program's columns.
struct TreeRow {
    std::string place;
    TreeShape shape;
    int runs = 0;
    // copy: the program's own clock for its copy, as it says it; cli: the whole process, its walk
    // before the copy, its cache drop and its drive look-ups included.
    double copy = NAN, cli = NAN, cp = NAN, rsync = NAN, tar = NAN, best = NAN;
    std::string bestBy;
    // The program is held to 0.8 of the best peer with many small files on ext4, XFS and the
    // tmpfs, and to the best peer everywhere.
    double bound() const {
        // The shape is recognised by its numbers: 10,000 files of 16 KiB on ext4 are held to 0.8,
        // while 1,000 files of 1 MiB on the same place are held to 1.0.
        const bool strict = shape.files == kSmallFiles.files && shape.fileBytes == kSmallFiles.fileBytes &&
                            (place == "ext4" || place == "xfs" || place == "tmpfs");
        return strict ? 0.8 : 1.0;
    }
};

const char* verdict(bool met) { return met ? "met" : "not met"; }

// The previous copy gone and its blocks freed, the source written back and dropped from the
// cache file by file, then its metadata walked as the program walks it before copying.
void coldTreeStart(const Place& place, const SourceTree& tree, const std::string& copy) {
    // The old copy goes before the syncs, so that its removal is written out here and not during
    // the next timed run.
    removeTree(copy);
    if (place.disk)
        freeBytes(place.copyFolder);
    else
        syncFileSystem(place.copyFolder);
    if (!place.host.empty()) syncFileSystem(place.host);
    tree.dropPages();
    // Last, so that each contender finds the tree's folder entries and inodes equally warm and
    // only the file contents cold.
    walkMetadata(tree.root());
}

// Whether the program copies a folder here at all; says why not when it does not.
bool programCopiesTrees(const std::string& program, const Place& place) {
    if (program.empty()) return false;
    const std::string copy = place.copyFolder + "/bench-tree-probe-copy";
    // A hundred files of 1 KiB put one file in each of the tree's hundred folders, enough to
    // exercise a nested copy cheaply.
    const SourceTree tree(place.sourceFolder + "/bench-tree-probe", {100, 1024});
    removeTree(copy);
    const ProcessResult r = runProcess({program, "--no-history", "--quiet", tree.root(), copy});
    removeTree(copy);
    // The program's message is printed without its trailing newlines. For empty output
    // find_last_not_of gives npos, and npos + 1 wraps to 0, so the text is empty too.
    if (!r.succeeded)
        std::printf("cli: %s does not copy a folder yet (%s): the program's contender is left out\n", program.c_str(),
                    r.output.substr(0, r.output.find_last_not_of('\n') + 1).c_str());
    return r.succeeded;
}

// Runs the contenders in turn on one tree and reduces their samples to a row. The names given here
// are the keys by which the medians are looked up below, so both places must change together.
TreeRow benchTree(const Place& place, const TreeShape& shape, int runs, const std::string& program, bool showTimes) {
    std::printf("  %s, tree %s: %d runs ...\n", place.label.c_str(), shape.name().c_str(), runs);
    std::fflush(stdout);
    const std::string copy = place.copyFolder + "/bench-tree-copy";
    const SourceTree tree(place.sourceFolder + "/bench-tree-source", shape);
    std::vector<Contender> all;
    if (!program.empty())
        all.push_back({"copy", [&](const std::string& f, const std::string& t) {
                           Attempt attempt;
                           attempt.ok = programTreeCopy(program, f, t, attempt.measured);
                           return attempt;
                       }});
    all.push_back({"cp -r", [](const std::string& f, const std::string& t) { return plain(cpTree(f, t)); }});
    all.push_back({"rsync", [](const std::string& f, const std::string& t) { return plain(rsyncTree(f, t)); }});
    all.push_back({"tar", [](const std::string& f, const std::string& t) { return plain(tarTree(f, t)); }});
    {
        // Its destructor removes the last copy when the block ends, also when alternate throws.
        // The source tree lives on until the function returns.
        struct RemovedCopy {
            const std::string& path;
            ~RemovedCopy() { removeTree(path); }
        } removed{copy};
        // The cold start is handed over as a callback, since it has to be repeated between runs
        // and must stay outside the timed part.
        alternate(place.label, tree.root(), copy, all, runs, [&] { coldTreeStart(place, tree, copy); });
    }
    if (showTimes) printTimes(all);
    TreeRow row;
    row.place = place.label;
    row.shape = shape;
    row.runs = runs;
    if (!program.empty()) {
        // Both figures come from the same runs: cli is timed from outside the process, copy is
        // what the program reported for itself.
        row.cli = medianOf(all, "copy");
        row.copy = median(named(all, "copy").measured);
    }
    row.cp = medianOf(all, "cp -r");
    row.rsync = medianOf(all, "rsync");
    row.tar = medianOf(all, "tar");
    // Starting at infinity lets the first measured peer win. The strict comparison keeps the
    // earlier peer on a tie, and a NAN median cannot become the best.
    row.best = INFINITY;
    for (const char* peer : {"cp -r", "rsync", "tar"}) {
        if (medianOf(all, peer) < row.best) {
            row.best = medianOf(all, peer);
            row.bestBy = peer;
        }
    }
    const std::vector<std::string> left = pendingCopies(place.copyFolder);
    if (!left.empty()) std::printf("    left behind in %s: %s\n", place.copyFolder.c_str(), left.front().c_str());
    return row;
}

void printTreeTable(const std::vector<TreeRow>& rows) {
    std::printf("\n%-10s %-16s %4s %8s %8s %8s %8s %8s %-6s %9s %8s %9s  %s\n", "place", "tree", "runs", "copy s",
                "cli s", "cp -r s", "rsync s", "tar s", "(best)", "copy/best", "cli/best", "files/s", "goal");
    for (const TreeRow& r : rows) {
        // These dashes are already padded to the widths of the numbers that may replace them, 8 or
        // 9 columns, so the row stays aligned when the program was not timed.
        char copy[16] = "       -", cli[16] = "       -", ratio[16] = "        -", cliRatio[16] = "       -",
             rate[16] = "        -", goal[64] = "-";
        if (!std::isnan(r.cli)) {
            std::snprintf(cli, sizeof cli, "%8.3f", r.cli);
            std::snprintf(cliRatio, sizeof cliRatio, "%8.3f", r.cli / r.best);
        }
        if (!std::isnan(r.copy)) {
            std::snprintf(copy, sizeof copy, "%8.3f", r.copy);
            std::snprintf(ratio, sizeof ratio, "%9.3f", r.copy / r.best);
            // Uses the program's own time: 10,000 files in 2.5 s print as 4000.
            std::snprintf(rate, sizeof rate, "%9.0f", double(r.shape.files) / r.copy);
            const double toBest = r.copy / r.best;
            // A strict row reports both limits. A ratio of 0.9 prints "<= 0.8: not met, <= 1.0:
            // met".
            if (r.bound() < 1)
                std::snprintf(goal, sizeof goal, "<= %.1f: %s, <= 1.0: %s", r.bound(), verdict(toBest <= r.bound()),
                              verdict(toBest <= 1));
            else
                std::snprintf(goal, sizeof goal, "<= 1.0: %s", verdict(toBest <= 1));
        }
        // The name's "×" is two bytes and one column.
        std::printf("%-10s %-17s %4d %s %s %8.3f %8.3f %8.3f %-6s %s %s %s  %s\n", r.place.c_str(),
                    r.shape.name().c_str(), r.runs, copy, cli, r.cp, r.rsync, r.tar, r.bestBy.c_str(), ratio, cliRatio,
                    rate, goal);
    }
    std::fflush(stdout);
}

// The peak resident set of the program copying 100,000 small files: wait4's ru_maxrss of the
// child, started from a fresh bench process (copy_bench --peak-of) so that the count starts
// from that small process's pages, not from this one's; with that of `true` started the same way.
void checkMemory(const Place& place, const std::string& program, const std::string& self) {
    std::printf("\npeak memory, tree %s on %s: ", kMemoryTree.name().c_str(), place.label.c_str());
    std::fflush(stdout);
    const std::string copy = place.copyFolder + "/bench-tree-copy";
    const SourceTree tree(place.sourceFolder + "/bench-tree-source", kMemoryTree);
    coldTreeStart(place, tree, copy);
    const ProcessResult r = runProcess({self, "--peak-of", program, "--no-history", "--quiet", tree.root(), copy});
    removeTree(copy);
    // The same helper around a trivial command shows how much of the peak is there before any
    // copying.
    const ProcessResult floor = runProcess({self, "--peak-of", "true"});
    if (!r.succeeded) {
        std::printf("the copy failed\n");
        return;
    }
    // ru_maxrss is counted in KiB on Linux, so an output of 20480 becomes 20.0 MiB.
    const double mib = std::atof(r.output.c_str()) / 1024;
    std::printf("ru_maxrss %.1f MiB (true started the same way: %.1f MiB) <= %.0f MiB: %s\n", mib,
                std::atof(floor.output.c_str()) / 1024, kMemoryGoalMiB, verdict(mib <= kMemoryGoalMiB));
}

// Ctrl-C once the copy is under way, on ext4 throttled to 16 MiB/s: the seconds until the
// program has ended, and what it left.
void checkStop(const Place& place, const std::string& device, const std::string& program) {
    std::printf(
        "\nstop, tree %s on %s throttled to 16 MiB/s, SIGINT once the copy's hidden folder is there and "
        "half a second more, 5 times:\n",
        kStopTree.name().c_str(), place.label.c_str());
    // Declared before the tree and the children, so it is destroyed after them, when the group has
    // no tasks left to keep it from being removed.
    const Throttle throttle(device, 16 * kMiB);
    if (!throttle.works()) {
        std::printf("  no blkio throttling here: not measured\n");
        return;
    }
    const std::string copy = place.copyFolder + "/bench-tree-copy";
    // The bench itself stays outside the group, so making this tree is not slowed to 16 MiB/s.
    const SourceTree tree(place.sourceFolder + "/bench-tree-source", kStopTree);
    std::vector<double> waits;
    int clean = 0;
    for (int trial = 0; trial < 5; ++trial) {
        stopIfInterrupted();
        coldTreeStart(place, tree, copy);
        // The shell moves itself into the group and becomes the program: every thread it starts is throttled.
        RunningProcess child({"bash", "-c", "echo $$ > \"$0\" && exec \"$@\"", throttle.processesFile(), program,
                              "--no-history", "--quiet", tree.root(), copy});
        const auto started = Clock::now();
        // The hidden folder is the sign that copying has begun. The loop also gives up when the
        // program ends by itself or after 20 s, so a program that makes no such folder cannot hang
        // the bench.
        while (pendingCopies(place.copyFolder).empty() && !child.ended() &&
               Clock::now() - started < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The delays go from 500 to 888 ms, so the signals reach the copy at different points,
        // well inside the 16 s it needs.
        std::this_thread::sleep_for(std::chrono::milliseconds(500 + 97 * trial));
        // A program that has already ended has no stop to time, so this run adds nothing to waits
        // and is not held against the goal.
        if (child.ended()) {
            std::printf("  run %d: ended before the stop (exit status %d)\n", trial + 1, child.exitStatus());
            continue;
        }
        const auto asked = Clock::now();
        child.signal(SIGINT);
        while (!child.ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The loop above polls every millisecond, which is about as far as the wait can be
        // overstated.
        waits.push_back(seconds(Clock::now() - asked));
        const std::vector<std::string> left = pendingCopies(place.copyFolder);
        struct stat status {};
        // lstat does not follow links, so even a dangling link under the copy's name counts as
        // something left.
        const bool named = ::lstat(copy.c_str(), &status) == 0;
        if (left.empty() && !named) ++clean;
        std::printf("  run %d: ended %.0f ms after SIGINT, %s%s\n", trial + 1, waits.back() * 1000,
                    left.empty() ? "nothing .transfer-speed-* left" : ("left " + left.front()).c_str(),
                    named ? ", and a copy under its name" : "");
        // Leftovers must go before the next run: its wait for a hidden folder would otherwise end
        // at once on an old one, and the signal would come too early.
        for (const std::string& name : left) removeTree(place.copyFolder + "/" + name);
        removeTree(copy);
    }
    // With no waits, max_element would return the end iterator, which must not be dereferenced.
    if (waits.empty()) return;
    // The goal is held against the longest wait, not the median, so one slow stop is enough to
    // miss it.
    const double longest = *std::max_element(waits.begin(), waits.end());
    std::printf("  median %.0f ms, longest %.0f ms <= %.0f s: %s; nothing left after %d of %zu: %s\n",
                median(waits) * 1000, longest * 1000, kStopGoalSeconds, verdict(longest <= kStopGoalSeconds), clean,
                waits.size(), verdict(clean == int(waits.size())));
}

}  // namespace

void benchTrees(const Places& setup, const Arguments& args, const std::string& cli, const std::string& self) {
    const std::vector<Place>& places = setup.all();
    if (places.empty()) return;
    // From here on an empty string means that the program is left out. The probe runs on the first
    // place alone and its answer stands for all of them.
    const std::string program = programCopiesTrees(cli, places.front()) ? cli : "";
    std::printf(
        "tree rows: median of %d alternated runs each, every run from a cold source (written back, each "
        "file's pages dropped) after a walk of its metadata; copy = transfer-speed --no-history --quiet, "
        "cp -r = cp -r --reflink=never, rsync = rsync -a --whole-file, tar = tar -c | tar -x, the peers each "
        "+ sync -f of the copy\n",
        args.runs);
    std::vector<TreeRow> rows;
    // Shapes form the outer loop, so the table lists all places for the small files and then all
    // places for the large ones.
    for (const TreeShape& shape : {kSmallFiles, kLargeFiles})
        for (const Place& p : places) rows.push_back(benchTree(p, shape, args.runs, program, args.times));
    printTreeTable(rows);
    if (program.empty()) return;

    const auto memoryPlace =
        std::find_if(places.begin(), places.end(), [](const Place& p) { return p.label == "tmpfs"; });
    // Memory is measured on the tmpfs where there is one, else on the first place.
    checkMemory(memoryPlace != places.end() ? *memoryPlace : places.front(), program, self);
    const auto ext4 = std::find_if(places.begin(), places.end(), [](const Place& p) { return p.label == "ext4"; });
    if (ext4 != places.end())
        checkStop(*ext4, setup.device(FileSystemType::Ext4), program);
    else
        std::printf("\nstop: needs the ext4 image (its loop device is throttled): not measured\n");
}

}  // namespace bench

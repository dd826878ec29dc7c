// Times the program's copy against the peers a user would compare it with, on the same file,
// alternately run by run, each run from a cold source (the previous copies deleted and written
// back, the source written back and dropped from the cache):
//   copy   the program's copy as the window runs it (its job on the measurement task's thread,
//          the course so far read at 4 Hz)
//   cp     cp --reflink=never, then sync of the copy
//   dd     dd bs=1M conv=fsync
//   limit  the best of a bare sendfile, splice through a pipe and a 1 MiB read/write loop, each
//          ending with fdatasync
//   cli    the command-line front end, started from outside, once it is built, its run kept in
//          a history; and the same with --no-history, which tells what keeping it costs
// and, with the cli, how soon it answers --version against ls --version (bench/version_start.h),
// 11 alternated starts of each per run.
// As root it makes ext4, XFS and btrfs loop images and a tmpfs, and copies from ext4 to XFS too;
// with or without root it copies on the folder's own file system ("disk", plain files in the
// folder, when there is room for them), and without root on /dev/shm.
//
// With --trees it times folder trees instead (bench/tree_bench.h): the command line against cp -r,
// rsync and tar, its memory on 100,000 files and how soon a Ctrl-C ends it.
//
// Usage: copy_bench [--folder DIR] [--tmpfs DIR] [--runs N] [--quick] [--times] [--study] [--trees] [--cli PROGRAM]
//                   [--only ext4,xfs,btrfs,tmpfs,ext4->xfs,disk] [--sizes MiB,...]
//   --folder  where images, mounts and the disk's files go; default build/bench
//   --tmpfs   a tmpfs to use instead of mounting one (default without root: /dev/shm)
//   --runs    alternated runs per file system and size (default 9; --quick: 3)
//   --times   each contender's seconds too, run by run, as each place ends
//   --study   instead: the copy's window and piece sizes against each other, and how soon a stop
//             request is seen on a drive throttled to 16 MiB/s
//   --trees   instead: trees of 10,000 × 16 KiB and 1,000 × 1 MiB on ext4, xfs, tmpfs, disk and
//             ext4->xfs (--only picks among them, btrfs too; --sizes does not apply)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "bench/arguments.h"
#include "bench/contenders.h"
#include "bench/copy_checks.h"
#include "bench/file_facts.h"
#include "bench/places.h"
#include "bench/process.h"
#include "bench/history_read.h"
#include "bench/result_table.h"
#include "bench/runs.h"
#include "bench/size_study.h"
#include "bench/tree_bench.h"
#include "bench/version_start.h"

namespace {

using namespace bench;

std::string selfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : "copy_bench";
}

Row benchPlace(const Place& place, std::uint64_t size, int runs, const std::string& cli, bool showTimes) {
    const std::string source = place.sourceFolder + "/bench-source", copy = place.copyFolder + "/bench-copy";
    std::printf("  %s, %s: %d runs ...\n", place.label.c_str(), sizeName(size).c_str(), runs);
    std::fflush(stdout);
    const RemovedAtEnd files{source, copy};
    if (!makeSource(source, size)) throw std::runtime_error("cannot write " + source);
    const std::stop_token stop = interruptToken();
    std::vector<Contender> all = {
        {"copy",
         [&](const std::string& f, const std::string& t) {
             const CopyRun r = programCopy(f, t, {}, stop);
             return Attempt{r.ok, r.flushSeconds};
         }},
        {"cp", [](const std::string& f, const std::string& t) { return plain(cpAndSync(f, t)); }},
        {"dd", [](const std::string& f, const std::string& t) { return plain(ddWithFsync(f, t)); }},
        {"sendfile", [](const std::string& f, const std::string& t) { return plain(sendfileCopy(f, t)); }},
        {"splice", [](const std::string& f, const std::string& t) { return plain(spliceCopy(f, t)); }},
        {"read/write", [](const std::string& f, const std::string& t) { return plain(readWriteCopy(f, t)); }},
    };
    if (!cli.empty()) {
        all.push_back({"cli", [&](const std::string& f, const std::string& t) { return plain(cliCopy(cli, f, t)); }});
        all.push_back({"cli, no history",
                       [&](const std::string& f, const std::string& t) { return plain(cliCopy(cli, f, t, false)); }});
    }
    alternate(place, source, copy, all, runs);
    if (showTimes) printTimes(all);

    Row row;
    row.place = place.label;
    row.size = size;
    row.runs = runs;
    const Contender& copied = named(all, "copy");
    row.copy = copied.medianSeconds();
    row.cp = medianOf(all, "cp");
    row.dd = medianOf(all, "dd");
    row.sendfile = medianOf(all, "sendfile");
    row.splice = medianOf(all, "splice");
    row.readWrite = medianOf(all, "read/write");
    row.limit = INFINITY;
    for (const char* name : {"sendfile", "splice", "read/write"}) {
        if (medianOf(all, name) < row.limit) {
            row.limit = medianOf(all, name);
            row.limitBy = name;
        }
    }
    row.cli = medianOf(all, "cli");
    row.cliNoHistory = medianOf(all, "cli, no history");
    row.flush = median(copied.flush);
    if (!copied.seconds.empty()) {
        const auto [lo, hi] = std::minmax_element(copied.seconds.begin(), copied.seconds.end());
        row.copySpread = (*hi - *lo) / row.copy;
    }
    stopIfInterrupted();
    row.facts = checkCopy(selfPath(), place, source, copy, size, row);
    ::unlink(source.c_str());
    syncFileSystem(place.sourceFolder);
    return row;
}

int runBench(const Arguments& args) {
    const bool root = ::geteuid() == 0;
    ::mkdir(args.folder.c_str(), 0755);
    const Places setup(args, root);
    const std::vector<Place>& places = setup.all();

    if (args.study) {
        std::printf(
            "window and piece sizes: median of %d alternated cold runs of the program's copy; ratio to "
            "window 8M piece 1M\n",
            args.runs);
        for (const Place& p : places)
            if (p.label != "ext4->xfs") studySizes(p, args.sizes.back(), args.runs);
        for (const Place& p : places)
            if (p.label == "ext4") studyStop(p, setup.device(FileSystemType::Ext4));
        return 0;
    }

    std::string cli = args.cli.empty() ? selfPath().substr(0, selfPath().rfind('/') + 1) + "transfer-speed" : args.cli;
    if (cliAvailable(cli)) {
        std::printf("cli: %s\n", cli.c_str());
    } else {
        std::printf("cli: %s does not answer --version yet: not timed\n", cli.c_str());
        cli.clear();
    }
    if (args.trees) {
        benchTrees(setup, args, cli, selfPath());
        return 0;
    }
    std::printf(
        "median of %d alternated cold runs each; copy = this program's copy as the window runs it, "
        "cp = cp --reflink=never + sync, dd = dd bs=1M conv=fsync, limit = best median of bare sendfile, "
        "splice and 1 MiB read/write, each + fdatasync%s\n",
        args.runs,
        cli.empty() ? ""
                    : ", cli = the command-line program from outside, its run kept in a history "
                      "(hist/none: its time over the same program's with --no-history)");
    VersionStart start;
    if (!cli.empty()) start = timeVersionStart(cli, args.runs * 11);
    std::vector<Row> rows;
    for (const std::uint64_t size : args.sizes) {
        for (const Place& p : places) {
            rows.push_back(benchPlace(p, size, args.runs, cli, args.times));
            rows.back().cross = p.label == "ext4->xfs";
        }
    }
    printTable(rows);
    printGoals(rows);
    if (!cli.empty()) printVersionStart(start);
    printHistoryRead(args.folder, args.runs);
    printHeadline(rows);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The memory check's child: the program's copy and nothing else.
    if (argc == 4 && !std::strcmp(argv[1], "--copy-once")) {
        const bool copied = programCopy(argv[2], argv[3], {}).ok;
        std::printf("%ld\n", ownPeakKiB());
        return copied ? 0 : 1;
    }
    // The tree's memory check's child: a fresh process that starts the program and reports its peak.
    if (argc >= 3 && !std::strcmp(argv[1], "--peak-of")) {
        const ProcessResult r = forkAndWait(std::vector<std::string>(argv + 2, argv + argc));
        std::printf("%ld\n", r.peakKiB);
        return r.succeeded ? 0 : 1;
    }
    catchInterrupts();
    try {
        return runBench(parse(argc, argv));
    } catch (const Interrupted&) {
        std::fprintf(stderr, "interrupted; loop images and mounts are taken down\n");
        return 130;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "copy_bench: %s\n", e.what());
        return 1;
    }
}

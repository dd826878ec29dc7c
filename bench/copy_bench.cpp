// Times the program's copy against the peers a user would compare it with, on the same file,
// alternately run by run, each run from a cold source (the previous copies deleted and written
// back, the source written back and dropped from the cache):
//   copy   the program's copy as the window runs it (measure::measureTransfer on a worker thread,
//          progress through an atomic read at 4 Hz)
//   cp     cp --reflink=never, then sync of the copy
//   limit  the best of a bare sendfile, splice through a pipe and a 1 MiB read/write loop, each
//          ending with fdatasync
//   cli    the command-line front end, started from outside, once it is built
// As root it makes ext4, XFS and btrfs loop images and a tmpfs, and copies from ext4 to XFS too;
// otherwise it uses the folder's own file system and /dev/shm.
//
// Usage: copy_bench [--folder DIR] [--tmpfs DIR] [--runs N] [--quick] [--study] [--cli PROGRAM]
//                   [--only ext4,xfs,btrfs,tmpfs,ext4->xfs,disk] [--sizes MiB,...]
//   --folder  where images, mounts and (without root) the files go; default build/bench
//   --tmpfs   a tmpfs to use instead of mounting one (default without root: /dev/shm)
//   --runs    alternated runs per file system and size (default 9; --quick: 3)
//   --study   instead: the copy's window and piece sizes against each other, and how soon a stop
//             request is seen on a drive throttled to 16 MiB/s
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "bench/contenders.h"
#include "bench/file_facts.h"
#include "bench/loop_image.h"
#include "bench/process.h"
#include "measure/file_copy.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
constexpr std::uint64_t kImageBytes = std::uint64_t(3) << 30;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string sizeName(std::uint64_t bytes) {
    return bytes >= (std::uint64_t(1) << 30) ? std::to_string(bytes >> 30) + " GiB" : std::to_string(bytes >> 20) + " MiB";
}

std::string selfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : "copy_bench";
}

// Where one case copies from and to.
struct Place {
    std::string label;
    std::string sourceFolder, copyFolder;
    bool canClone = false;  // same file system, and one that can share extents
    bool disk = false;      // a drive, not memory
    std::string host{};     // the file system that holds the loop images: synced before each run too
};

struct Attempt {
    bool ok = false;
    double flush = -1;
    double cpu = -1;  // the bench process's CPU seconds during the copy (the study only)
};

struct Contender {
    std::string name;
    std::function<Attempt(const std::string&, const std::string&)> run;
    std::vector<double> seconds{};
    std::vector<double> flush{};
    std::vector<double> cpu{};
    int failures = 0;
    double medianSeconds() const { return median(seconds); }
};

Attempt plain(bool ok) { return {ok, -1}; }

const Contender& named(const std::vector<Contender>& all, std::string_view name) {
    const auto found = std::find_if(all.begin(), all.end(), [&](const Contender& c) { return c.name == name; });
    if (found == all.end()) throw std::logic_error("no contender " + std::string(name));
    return *found;
}

// The median of a contender's runs; NAN when it did not run (the cli before it is built).
double medianOf(const std::vector<Contender>& all, std::string_view name) {
    const auto found = std::find_if(all.begin(), all.end(), [&](const Contender& c) { return c.name == name; });
    return found == all.end() ? NAN : found->medianSeconds();
}

// The bench's files go however a case ends, an interrupt too.
struct RemovedAtEnd {
    std::string first, second;
    RemovedAtEnd(std::string a, std::string b) : first(std::move(a)), second(std::move(b)) {}
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    ~RemovedAtEnd() {
        ::unlink(first.c_str());
        ::unlink(second.c_str());
    }
};

// The previous copies gone and on the drive, the source written back and out of the cache.
void coldStart(const Place& place, const std::string& source, const std::string& copy) {
    ::unlink(copy.c_str());
    // Until the file system has freed the previous copy's blocks (XFS and btrfs do it in the
    // background, after syncfs), the next run would pay for it.
    if (place.disk) freeBytes(place.copyFolder);
    else syncFileSystem(place.copyFolder);
    // What others wrote to the drive beneath is on it too, not written back during the next run.
    if (!place.host.empty()) syncFileSystem(place.host);
    syncFileSystem(place.sourceFolder);
    measure::dropCachedPages(source);
}

// Every contender once per run, in an order that turns by one each run.
void alternate(const Place& place, const std::string& source, const std::string& copy, std::vector<Contender>& all,
               int runs) {
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < all.size(); ++k) {
            stopIfInterrupted();
            Contender& c = all[(k + std::size_t(run)) % all.size()];
            coldStart(place, source, copy);
            const auto start = Clock::now();
            const Attempt a = c.run(source, copy);
            const double took = seconds(Clock::now() - start);
            stopIfInterrupted();
            if (!a.ok) {
                ++c.failures;
                std::fprintf(stderr, "%s failed on %s\n", c.name.c_str(), place.label.c_str());
                continue;
            }
            c.seconds.push_back(took);
            if (a.flush >= 0) c.flush.push_back(a.flush);
            if (a.cpu >= 0) c.cpu.push_back(a.cpu);
        }
    }
    ::unlink(copy.c_str());
}

struct Row {
    std::string place;
    std::uint64_t size = 0;
    int runs = 0;
    double copy = NAN, cp = NAN, dd = NAN, limit = NAN, cli = NAN, flush = NAN;
    std::string limitBy;
    double sendfile = NAN, splice = NAN, readWrite = NAN;
    double copySpread = NAN;  // (slowest - fastest) / median of the copy's runs
    bool memoryKnown = false;
    long memoryKiB = 0;       // the copy's resident-memory high-water mark above a copy of nothing
    std::string facts;        // clone and cache checks
    bool cross = false;
};

// The program's copy in a process of its own, which reports its peak resident set (VmHWM: the
// rusage of a child also counts the parent's memory it was started from).
long copyPeakKiB(const std::string& from, const std::string& to) {
    const ProcessResult r = runProcess({selfPath(), "--copy-once", from, to}, true);
    return r.succeeded ? std::atol(r.output.c_str()) : -1;
}

long ownPeakKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

std::string mib(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / double(kMiB));
    return text;
}

// What the copy left: shared extents, space taken, pages still cached; and what a clone shows.
std::string checkCopy(const Place& place, const std::string& source, const std::string& copy, std::uint64_t size,
                      Row& row) {
    std::string facts;
    // A copy of nothing: the same process, threads and buffer, no data.
    const std::string empty = place.sourceFolder + "/bench-empty", emptyCopy = place.copyFolder + "/bench-empty-copy";
    makeSource(empty, 0);
    ::unlink(emptyCopy.c_str());
    const long base = copyPeakKiB(empty, emptyCopy);
    ::unlink(emptyCopy.c_str());
    ::unlink(empty.c_str());

    coldStart(place, source, copy);
    const std::uint64_t before = freeBytes(place.copyFolder);
    const long peak = copyPeakKiB(source, copy);
    const std::int64_t cachedSource = cachedBytes(source), cachedCopy = cachedBytes(copy);
    const double taken = double(before) - double(freeBytes(place.copyFolder));
    if (peak >= 0 && base >= 0) {
        row.memoryKiB = peak - base;
        row.memoryKnown = true;
    }
    const Extents extents = extentsOf(copy);
    facts += "copy: space taken " + mib(taken) + " of " + mib(double(size));
    facts += extents.known ? ", " + std::to_string(extents.count) + " extents, shared " + mib(double(extents.sharedBytes))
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
        for (int i = 0; i < 3; ++i) {
            coldStart(place, source, copy);
            const std::uint64_t free0 = freeBytes(place.copyFolder);
            const auto start = Clock::now();
            if (!cloneCopy(source, copy)) break;
            times.push_back(seconds(Clock::now() - start));
            cloneTaken = double(free0) - double(freeBytes(place.copyFolder));
            cloneExtents = extentsOf(copy);
        }
        char text[200];
        std::snprintf(text, sizeof text, "\n    clone (copy_file_range, same file system): %.3f s, space taken %s, shared %s",
                      median(times), mib(cloneTaken).c_str(), mib(double(cloneExtents.sharedBytes)).c_str());
        facts += text;
    }
    ::unlink(copy.c_str());
    return facts;
}

Row benchPlace(const Place& place, std::uint64_t size, int runs, const std::string& cli) {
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
    if (!cli.empty())
        all.push_back({"cli", [&](const std::string& f, const std::string& t) { return plain(cliCopy(cli, f, t)); }});
    alternate(place, source, copy, all, runs);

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
    row.flush = median(copied.flush);
    if (!copied.seconds.empty()) {
        const auto [lo, hi] = std::minmax_element(copied.seconds.begin(), copied.seconds.end());
        row.copySpread = (*hi - *lo) / row.copy;
    }
    stopIfInterrupted();
    row.facts = checkCopy(place, source, copy, size, row);
    ::unlink(source.c_str());
    syncFileSystem(place.sourceFolder);
    return row;
}

void printTable(const std::vector<Row>& rows) {
    std::printf("\n%-12s %6s %4s %8s %8s %8s %8s %-10s %8s %7s %7s %10s %8s %8s %9s %7s\n", "file system", "size",
                "runs", "copy s", "cp s", "dd s", "limit s", "(by)", "cli s", "copy/cp", "copy/dd", "copy/limit",
                "cli/copy", "flush ms", "memory", "spread");
    for (const Row& r : rows) {
        char cli[32] = "       -", cliRatio[32] = "       -", memory[32] = "        -";
        if (!std::isnan(r.cli)) {
            std::snprintf(cli, sizeof cli, "%8.3f", r.cli);
            std::snprintf(cliRatio, sizeof cliRatio, "%8.3f", r.cli / r.copy);
        }
        if (r.memoryKnown) std::snprintf(memory, sizeof memory, "%+6ld KiB", r.memoryKiB);
        std::printf("%-12s %6s %4d %8.3f %8.3f %8.3f %8.3f %-10s %s %7.3f %7.3f %10.3f %s %8.1f %9s %6.0f%%\n",
                    r.place.c_str(), sizeName(r.size).c_str(), r.runs, r.copy, r.cp, r.dd, r.limit, r.limitBy.c_str(),
                    cli, r.copy / r.cp, r.copy / r.dd, r.copy / r.limit, cliRatio, r.flush * 1000, memory,
                    r.copySpread * 100);
    }
    std::printf("\nlimits (median s): ");
    for (const Row& r : rows)
        std::printf("%s %s: sendfile %.3f, splice %.3f, read/write %.3f;  ", r.place.c_str(), sizeName(r.size).c_str(),
                    r.sendfile, r.splice, r.readWrite);
    std::printf("\n\nchecks (one more copy of each, in a process of its own; memory = its peak RSS above a copy of "
                "nothing):\n");
    for (const Row& r : rows) std::printf("  %s %s: %s\n", r.place.c_str(), sizeName(r.size).c_str(), r.facts.c_str());
}

void printGoals(const std::vector<Row>& rows) {
    std::printf("\ngoals at 1 GiB (64 MiB is printed, not held: the noise there is about 1.4x):\n");
    auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    std::optional<long> small, large;
    for (const Row& r : rows) {
        if ((r.place == "ext4" || r.place == "disk") && r.memoryKnown)
            (r.size == 64 * kMiB ? small : large) = r.memoryKiB;
        if (r.size != (std::uint64_t(1) << 30)) continue;
        const double bound = r.cross ? 1.15 : 1.05;
        std::printf("  %-12s copy/limit %.3f <= %.2f: %s;  copy <= cp (%.3f): %s;  copy <= dd (%.3f): %s",
                    r.place.c_str(), r.copy / r.limit, bound, verdict(r.copy / r.limit <= bound), r.copy / r.cp,
                    verdict(r.copy <= r.cp), r.copy / r.dd, verdict(r.copy <= r.dd));
        if (!std::isnan(r.cli)) std::printf(";  cli/copy %.3f <= 1.05: %s", r.cli / r.copy, verdict(r.cli / r.copy <= 1.05));
        std::printf("\n");
    }
    if (small && large)
        std::printf("  memory flat: %+ld KiB at 64 MiB, %+ld KiB at 1 GiB: %s\n", *small, *large,
                    verdict(*large - *small < 1024));
}

// ---- the study of the window and piece sizes ----

struct Throttle {
    // A blkio group (cgroup v1) that limits a device's reads and writes; the copy's worker joins it.
    std::string group;
    Throttle(const std::string& device, std::uint64_t bytesPerSecond) {
        struct stat status {};
        if (::stat(device.c_str(), &status) != 0) return;
        const std::string root = "/sys/fs/cgroup/blkio";
        if (::access((root + "/blkio.throttle.read_bps_device").c_str(), W_OK) != 0) return;
        const std::string g = root + "/transfer-speed-bench";
        ::mkdir(g.c_str(), 0755);
        const std::string rule =
            std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev)) + " " +
            std::to_string(bytesPerSecond);
        if (write(g + "/blkio.throttle.read_bps_device", rule) && write(g + "/blkio.throttle.write_bps_device", rule))
            group = g;
        else
            ::rmdir(g.c_str());
    }
    Throttle(const Throttle&) = delete;
    Throttle& operator=(const Throttle&) = delete;
    ~Throttle() {
        if (!group.empty()) ::rmdir(group.c_str());
    }
    bool works() const { return !group.empty(); }
    void join() const { write(group + "/tasks", std::to_string(::syscall(SYS_gettid))); }
    static bool write(const std::string& file, const std::string& text) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        return ok;
    }
};

struct Setting {
    std::size_t window, piece;
    std::string label() const {
        auto amount = [](std::size_t b) { return b >= kMiB ? std::to_string(b / kMiB) + "M" : std::to_string(b >> 10) + "K"; };
        return "window " + amount(window) + " piece " + amount(piece);
    }
    measure::CopyOptions options() const {
        measure::CopyOptions o;
        o.window = window;
        o.piece = piece;
        return o;
    }
};

const std::vector<Setting>& settings() {
    static const std::vector<Setting> all = {
        {8 * kMiB, kMiB},       {16 * kMiB, kMiB},      {32 * kMiB, kMiB},     {8 * kMiB, 256 * 1024},
        {8 * kMiB, 2 * kMiB},   {8 * kMiB, 4 * kMiB},   {16 * kMiB, 2 * kMiB},
    };
    return all;
}

void studySizes(const Place& place, std::uint64_t size, int runs) {
    const std::string source = place.sourceFolder + "/bench-source", copy = place.copyFolder + "/bench-copy";
    const RemovedAtEnd files{source, copy};
    if (!makeSource(source, size)) throw std::runtime_error("cannot write " + source);
    const std::stop_token stop = interruptToken();
    std::vector<Contender> all;
    for (const Setting& s : settings())
        all.push_back({s.label(), [s, stop](const std::string& f, const std::string& t) {
                           const double cpu0 = cpuSeconds();
                           const CopyRun r = programCopy(f, t, s.options(), stop);
                           return Attempt{r.ok, r.flushSeconds, cpuSeconds() - cpu0};
                       }});
    alternate(place, source, copy, all, runs);
    const double reference = medianOf(all, settings().front().label());
    for (const Contender& c : all)
        std::printf("  %-8s %s %-22s %8.3f s  %6.3f  flush %6.1f ms  cpu %6.3f s\n", place.label.c_str(),
                    sizeName(size).c_str(), c.name.c_str(), c.medianSeconds(), c.medianSeconds() / reference,
                    median(c.flush) * 1000, median(c.cpu));
    std::fflush(stdout);
    ::unlink(source.c_str());
}

// How long a stop request waits on a drive throttled to 16 MiB/s, for each setting.
void studyStop(const Place& place, const std::string& device) {
    const std::uint64_t rate = 16 * kMiB;
    Throttle throttle(device, rate);
    if (!throttle.works()) {
        std::printf("  no blkio throttling here: the stop latency is not measured\n");
        return;
    }
    const std::string source = place.sourceFolder + "/bench-stop-source", copy = place.copyFolder + "/bench-stop-copy";
    const RemovedAtEnd files{source, copy};
    if (!makeSource(source, 96 * kMiB)) throw std::runtime_error("cannot write " + source);
    std::printf("  stop request on %s throttled to 16 MiB/s (reads and writes), 5 stops per setting:\n",
                place.label.c_str());
    for (const Setting& s : settings()) {
        std::vector<double> waits;
        for (int trial = 0; trial < 5; ++trial) {
            stopIfInterrupted();
            coldStart(place, source, copy);
            std::stop_source stopper;
            Clock::time_point ended;
            CopyRun run;
            std::thread copier([&] {
                run = programCopy(source, copy, s.options(), stopper.get_token(), [&] { throttle.join(); });
                ended = Clock::now();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1500 + 137 * trial));
            const auto asked = Clock::now();
            stopper.request_stop();
            copier.join();
            if (run.result.failedStep == measure::CopyStep::Stopped) waits.push_back(seconds(ended - asked));
        }
        std::sort(waits.begin(), waits.end());
        std::printf("  %-22s stopped %zu of 5, wait median %5.0f ms, longest %5.0f ms  (a piece at 16 MiB/s: %4.0f ms)\n",
                    s.label().c_str(), waits.size(), median(waits) * 1000, waits.empty() ? NAN : waits.back() * 1000,
                    double(s.piece) / double(rate) * 1000);
        std::fflush(stdout);
    }
    ::unlink(copy.c_str());
    ::unlink(source.c_str());
}

struct Arguments {
    std::string folder = "build/bench", tmpfs, cli, only;
    std::vector<std::uint64_t> sizes = {64 * kMiB, std::uint64_t(1) << 30};
    int runs = 9;
    bool quick = false, study = false;
};

Arguments parse(int argc, char** argv) {
    Arguments a;
    bool runsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--folder" || arg == "--disk") a.folder = value();
        else if (arg == "--tmpfs") a.tmpfs = value();
        else if (arg == "--cli") a.cli = value();
        else if (arg == "--runs") {
            a.runs = std::max(1, std::atoi(value().c_str()));
            runsGiven = true;
        } else if (arg == "--only") {
            a.only = "," + value() + ",";
        } else if (arg == "--sizes") {
            a.sizes.clear();
            const std::string list = value();
            for (std::size_t at = 0; at < list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                a.sizes.push_back(std::stoull(list.substr(at, comma - at)) * kMiB);
                at = comma + 1;
            }
        } else if (arg == "--quick") a.quick = true;
        else if (arg == "--study") a.study = true;
        else throw std::runtime_error("unknown argument " + arg);
    }
    if (a.quick && !runsGiven) a.runs = 3;
    return a;
}

// The places to copy on, and what the bench mounted for them; a file system that --only leaves
// out is not set up at all.
struct Setup {
    std::map<FileSystemType, std::unique_ptr<LoopImage>> images;
    std::unique_ptr<TmpfsMount> ownTmpfs;
    std::vector<Place> places;

    Setup(const Arguments& args, bool root) {
        auto wanted = [&](const std::string& label) {
            return args.only.empty() || args.only.find("," + label + ",") != std::string::npos;
        };
        if (root) {
            for (FileSystemType type : {FileSystemType::Ext4, FileSystemType::Xfs, FileSystemType::Btrfs}) {
                const bool crossing = type != FileSystemType::Btrfs && wanted("ext4->xfs");
                if (!wanted(name(type)) && !crossing) continue;
                images[type] = std::make_unique<LoopImage>(args.folder, type, kImageBytes);
                stopIfInterrupted();
                if (wanted(name(type)))
                    places.push_back({name(type), mountOf(type), mountOf(type), type != FileSystemType::Ext4, true});
            }
        } else {
            std::printf("not root: no loop images (they need root); copying on the folder's own file system (%s) and "
                        "a tmpfs only\n", fileSystemType(args.folder).c_str());
        }
        if (wanted("disk")) addDisk(args);
        if (wanted("tmpfs")) {
            std::string tmpfs = args.tmpfs;
            if (tmpfs.empty() && root) {
                ownTmpfs = std::make_unique<TmpfsMount>(args.folder, kImageBytes);
                tmpfs = ownTmpfs->mountPoint();
            }
            if (tmpfs.empty()) tmpfs = "/dev/shm";
            places.push_back({"tmpfs", tmpfs, tmpfs, false, false});
        }
        if (root && wanted("ext4->xfs"))
            places.push_back({"ext4->xfs", mountOf(FileSystemType::Ext4), mountOf(FileSystemType::Xfs), false, true});
        for (Place& p : places) p.host = args.folder;
    }

    std::string mountOf(FileSystemType type) const { return images.at(type)->mountPoint(); }

    // The drive that holds the folder (beneath the images, as root): the source and its copy at
    // once, and a GiB to spare.
    void addDisk(const Arguments& args) {
        const std::uint64_t needed = 2 * *std::max_element(args.sizes.begin(), args.sizes.end()) + kGiB;
        const std::uint64_t free = freeBytes(args.folder);
        if (free >= needed) {
            places.push_back({"disk", args.folder, args.folder, false, true});
            return;
        }
        std::printf("disk: %s free on %s, %s needed: its row is left out\n", sizeName(free).c_str(),
                    args.folder.c_str(), sizeName(needed).c_str());
    }
};

int runBench(const Arguments& args) {
    const bool root = ::geteuid() == 0;
    ::mkdir(args.folder.c_str(), 0755);
    const Setup setup(args, root);
    const std::vector<Place>& places = setup.places;

    if (args.study) {
        std::printf("window and piece sizes: median of %d alternated cold runs of the program's copy; ratio to "
                    "window 8M piece 1M\n", args.runs);
        for (const Place& p : places)
            if (p.label != "ext4->xfs") studySizes(p, args.sizes.back(), args.runs);
        for (const Place& p : places)
            if (p.label == "ext4") studyStop(p, setup.images.at(FileSystemType::Ext4)->device());
        return 0;
    }

    std::string cli = args.cli.empty() ? selfPath().substr(0, selfPath().rfind('/') + 1) + "transfer-speed" : args.cli;
    if (cliAvailable(cli)) {
        std::printf("cli: %s\n", cli.c_str());
    } else {
        std::printf("cli: %s does not answer --version yet: not timed\n", cli.c_str());
        cli.clear();
    }
    std::printf("median of %d alternated cold runs each; copy = this program's copy as the window runs it, "
                "cp = cp --reflink=never + sync, dd = dd bs=1M conv=fsync, limit = best median of bare sendfile, splice and 1 MiB "
                "read/write, each + fdatasync%s\n",
                args.runs, cli.empty() ? "" : ", cli = the command-line program from outside");
    std::vector<Row> rows;
    for (const std::uint64_t size : args.sizes) {
        for (const Place& p : places) {
            rows.push_back(benchPlace(p, size, args.runs, cli));
            rows.back().cross = p.label == "ext4->xfs";
        }
    }
    printTable(rows);
    printGoals(rows);
    const Row* last = nullptr;
    for (const Row& r : rows)
        if (r.size == (std::uint64_t(1) << 30) && (r.place == "ext4" || (r.place == "disk" && !last))) last = &r;
    if (last)
        std::printf("copy/cp median ratio: %.3f, copy/limit median ratio: %.3f, copy/dd median ratio: %.3f\n",
                    last->copy / last->cp, last->copy / last->limit, last->copy / last->dd);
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

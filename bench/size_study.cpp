/*
 * Measures the same copy under a list of window and piece sizes, first for speed and then for how
 * quickly it stops. Each setting becomes a named contender for the alternating runner, and the
 * printed ratios set its median against that of the first entry in the list. The stop measurement
 * runs the copy on a thread of its own under a throttle and asks it to stop part way. Both
 * functions make their source file before any copy and throw when that fails.
 */
#include "bench/size_study.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/contenders.h"
#include "bench/file_facts.h"
#include "bench/process.h"
#include "bench/throttle.h"
#include "measure/copy/file_copy.h"

namespace bench {
namespace {

// User and system time of the whole process, all its threads together, so a difference taken
// around a copy includes the work of any helper threads.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

struct Setting {
    std::size_t window, piece;
    measure::CopyMethod method = measure::CopyMethod::Splice;
    // 8 MiB and 256 KiB give "window 8M piece 256K"; a method other than Splice is appended.
    // studySizes finds the reference median by this text, so no two settings may share a label.
    std::string label() const {
        auto amount = [](std::size_t b) {
            return b >= kMiB ? std::to_string(b / kMiB) + "M" : std::to_string(b >> 10) + "K";
        };
        return "window " + amount(window) + " piece " + amount(piece) +
               (method == measure::CopyMethod::Splice ? "" : std::string(" ") + measure::describe(method));
    }
    measure::CopyOptions options() const {
        measure::CopyOptions o;
        o.window = window;
        o.piece = piece;
        o.firstMethod = method;
        return o;
    }
};

// The copy's own setting first: the others are compared with it.
const std::vector<Setting>& settings() {
    static const std::vector<Setting> all = {
        {8 * kMiB, kMiB},     {16 * kMiB, kMiB},      {32 * kMiB, kMiB},
        {64 * kMiB, kMiB},    {8 * kMiB, 256 * 1024}, {8 * kMiB, 2 * kMiB},
        {8 * kMiB, 4 * kMiB}, {16 * kMiB, 2 * kMiB},  {8 * kMiB, kMiB, measure::CopyMethod::Sendfile},
    };
    return all;
}

}  // namespace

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
        std::printf("  %-8s %s %-31s %8.3f s  %6.3f  flush %6.1f ms  cpu %6.3f s\n", place.label.c_str(),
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
            // A stop source stays stopped once asked, so every trial needs a new one.
            std::stop_source stopper;
            Clock::time_point ended;
            CopyRun run;
            std::thread copier([&] {
                run = programCopy(source, copy, s.options(), stopper.get_token(), [&] { throttle.join(); });
                ended = Clock::now();
            });
            // The delays go from 1500 to 2048 ms, so the stops fall at different points of a copy
            // that needs about 6 s for 96 MiB at 16 MiB/s.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500 + 137 * trial));
            const auto asked = Clock::now();
            stopper.request_stop();
            // The copier thread writes run and ended, so they may be read only after this join.
            copier.join();
            // A copy that finished or failed before it saw the request gives no wait, so waits can
            // hold fewer than five values, or none.
            if (run.result.failedStep == measure::CopyStep::Stopped) waits.push_back(seconds(ended - asked));
        }
        std::sort(waits.begin(), waits.end());
        // The last figure is the time one piece takes at the throttled rate, a yardstick for the
        // wait: 4 MiB gives 250 ms, 256 KiB about 16 ms.
        std::printf(
            "  %-31s stopped %zu of 5, wait median %5.0f ms, longest %5.0f ms  (a piece at 16 MiB/s: %4.0f ms)\n",
            s.label().c_str(), waits.size(), median(waits) * 1000, waits.empty() ? NAN : waits.back() * 1000,
            double(s.piece) / double(rate) * 1000);
        std::fflush(stdout);
    }
    ::unlink(copy.c_str());
    ::unlink(source.c_str());
}

}  // namespace bench

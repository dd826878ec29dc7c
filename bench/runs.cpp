/*
 * Times the contenders against each other and gathers their results. alternate() makes a cold
 * start, times one run and files the outcome in the contender, whose median is read afterwards
 * through medianOf() or medianSeconds(). The overload for a Place only supplies coldStart() for a
 * single file and removes the last copy at the end.
 */
#include "bench/runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <unistd.h>

#include "bench/file_facts.h"
#include "bench/process.h"
#include "measure/copy/file_copy.h"

namespace bench {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes a copy because sorting reorders it. An even count averages the middle two: 1, 2, 4, 9
// gives (2 + 4) / 2 = 3.
double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The shift drops the remainder, so 1.5 GiB reads "1 GiB" and anything below 1 MiB reads "0 MiB".
std::string sizeName(std::uint64_t bytes) {
    return bytes >= kGiB ? std::to_string(bytes >> 30) + " GiB" : std::to_string(bytes >> 20) + " MiB";
}

namespace {
// Points into the vector, so the result holds only until the vector is changed.
const Contender* find(const std::vector<Contender>& all, std::string_view name) {
    const auto found = std::find_if(all.begin(), all.end(), [&](const Contender& c) { return c.name == name; });
    return found == all.end() ? nullptr : &*found;
}
}  // namespace

const Contender& named(const std::vector<Contender>& all, std::string_view name) {
    if (const Contender* c = find(all, name)) return *c;
    throw std::logic_error("no contender " + std::string(name));
}

double medianOf(const std::vector<Contender>& all, std::string_view name) {
    const Contender* c = find(all, name);
    return c ? c->medianSeconds() : NAN;
}

RemovedAtEnd::~RemovedAtEnd() {
    ::unlink(first.c_str());
    ::unlink(second.c_str());
}

void coldStart(const Place& place, const std::string& source, const std::string& copy) {
    ::unlink(copy.c_str());
    // Until the file system has freed the previous copy's blocks (XFS and btrfs do it in the
    // background, after syncfs), the next run would pay for it.
    if (place.disk)
        freeBytes(place.copyFolder);
    else
        syncFileSystem(place.copyFolder);
    // What others wrote to the drive beneath is on it too, not written back during the next run.
    if (!place.host.empty()) syncFileSystem(place.host);
    // Comes before the pages are dropped, as the kernel does not discard dirty pages: a source
    // just written could otherwise still be read from memory.
    syncFileSystem(place.sourceFolder);
    measure::dropCachedPages(source);
}

void printTimes(const std::vector<Contender>& all) {
    for (const Contender& c : all) {
        std::printf("    %-10s", c.name.c_str());
        for (const double t : c.seconds) std::printf(" %.3f", t);
        std::printf("\n");
    }
    std::fflush(stdout);
}

void alternate(const Place& place, const std::string& source, const std::string& copy, std::vector<Contender>& all,
               int runs) {
    alternate(place.label, source, copy, all, runs, [&] { coldStart(place, source, copy); });
    ::unlink(copy.c_str());
}

void alternate(const std::string& label, const std::string& source, const std::string& copy,
               std::vector<Contender>& all, int runs, const std::function<void()>& coldStart) {
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < all.size(); ++k) {
            stopIfInterrupted();
            // With contenders A, B, C the runs go A B C, then B C A, then C A B, so that none
            // keeps the same predecessor's place in the order.
            Contender& c = all[(k + std::size_t(run)) % all.size()];
            // Outside the timed span, which starts on the next line.
            coldStart();
            const auto start = Clock::now();
            const Attempt a = c.run(source, copy);
            const double took = seconds(Clock::now() - start);
            // Checked again before anything is recorded, so a run cut short by an interrupt counts
            // neither as a time nor as a failure.
            stopIfInterrupted();
            if (!a.ok) {
                ++c.failures;
                std::fprintf(stderr, "%s failed on %s\n", c.name.c_str(), label.c_str());
                // A failed run leaves no time, so the median may rest on fewer values than there
                // were runs.
                continue;
            }
            c.seconds.push_back(took);
            // Negative means not reported, so these lists can be shorter than seconds and their
            // indexes need not match it.
            if (a.flush >= 0) c.flush.push_back(a.flush);
            if (a.cpu >= 0) c.cpu.push_back(a.cpu);
            if (a.measured >= 0) c.measured.push_back(a.measured);
        }
    }
}

}  // namespace bench

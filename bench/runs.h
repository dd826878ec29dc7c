#pragma once
// What every timed case shares: the place it copies on, the contenders with their times, the
// cold start before each run and the alternation of the contenders run by run.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

double seconds(Clock::duration d);
double median(std::vector<double> v);
std::string sizeName(std::uint64_t bytes);  // "64 MiB", "1 GiB"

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
    double cpu = -1;       // the bench process's CPU seconds during the copy (the study only)
    double measured = -1;  // the program's own clock for its copy, where it says it (a tree's --json)
};

inline Attempt plain(bool ok) { return {ok, -1}; }

struct Contender {
    std::string name;
    std::function<Attempt(const std::string&, const std::string&)> run;
    std::vector<double> seconds{};
    std::vector<double> flush{};
    std::vector<double> cpu{};
    std::vector<double> measured{};
    int failures = 0;
    double medianSeconds() const { return median(seconds); }
};

// Throws std::logic_error when there is none of that name.
const Contender& named(const std::vector<Contender>& all, std::string_view name);
// The median of a contender's runs; NAN when it did not run (the cli before it is built).
double medianOf(const std::vector<Contender>& all, std::string_view name);

// The bench's files go however a case ends, an interrupt too.
struct RemovedAtEnd {
    std::string first, second;
    RemovedAtEnd(std::string a, std::string b) : first(std::move(a)), second(std::move(b)) {}
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    ~RemovedAtEnd();
};

// The previous copies gone and on the drive, the source written back and out of the cache.
void coldStart(const Place& place, const std::string& source, const std::string& copy);

// Each contender's seconds in the order of the runs, one line each.
void printTimes(const std::vector<Contender>& all);

// Every contender once per run, in an order that turns by one each run, each from a cold start.
void alternate(const Place& place, const std::string& source, const std::string& copy, std::vector<Contender>& all,
               int runs);
// The same with a cold start of the caller's (a tree's is not a file's); `label` names the place
// in the messages of a failed run.
void alternate(const std::string& label, const std::string& source, const std::string& copy,
               std::vector<Contender>& all, int runs, const std::function<void()>& coldStart);

}  // namespace bench

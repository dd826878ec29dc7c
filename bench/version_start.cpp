#include "bench/version_start.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "bench/process.h"
#include "bench/runs.h"

extern char** environ;

namespace bench {
namespace {

constexpr double kGoal = 4.0;  // transfer-speed --version over ls --version

// Seconds from the spawn until the process has been waited for; its output goes to /dev/null.
// Negative where it could not be started or did not end with status 0.
double timedStart(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double took = seconds(Clock::now() - start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

}  // namespace

VersionStart timeVersionStart(const std::string& program, int runs) {
    const std::vector<std::string> own = {program, "--version"}, peer = {"ls", "--version"};
    std::vector<double> ownTimes, peerTimes;
    VersionStart result;
    result.runs = runs;
    // A start of each first, untimed, so that both programs and their libraries are in the cache.
    result.ok = timedStart(own) >= 0 && timedStart(peer) >= 0;
    for (int run = 0; run < runs && result.ok; ++run) {
        stopIfInterrupted();
        const bool ownFirst = run % 2 == 0;  // the order turns each run
        const double first = timedStart(ownFirst ? own : peer), second = timedStart(ownFirst ? peer : own);
        if (first < 0 || second < 0) result.ok = false;
        ownTimes.push_back(ownFirst ? first : second);
        peerTimes.push_back(ownFirst ? second : first);
    }
    result.program = median(ownTimes);
    result.peer = median(peerTimes);
    return result;
}

void printVersionStart(const VersionStart& start) {
    std::printf("\nstart of the command line (median of %d alternated starts, each a whole process):\n", start.runs);
    if (!start.ok) {
        std::printf("  transfer-speed --version or ls --version did not end with status 0: not timed\n");
        return;
    }
    const double ratio = start.program / start.peer;
    std::printf("  %-26s %8.2f ms\n  %-26s %8.2f ms\n  transfer-speed/ls %.2f <= %.0f: %s\n",
                "transfer-speed --version", start.program * 1000, "ls --version", start.peer * 1000, ratio, kGoal,
                ratio <= kGoal ? "met" : "NOT met");
}

}  // namespace bench

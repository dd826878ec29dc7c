/*
 * Starts child programs, reaps them with wait4, which gives the exit status and the peak memory in
 * one call, and turns termination signals into a stop request. runProcess waits at once and
 * RunningProcess leaves the caller time to signal the child; both start it through spawn, while
 * forkAndWait forks by itself. catchInterrupts blocks the signals and starts a watcher thread that
 * sets the shared stop source, which interrupted() and interruptToken() read.
 */
#include "bench/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {
namespace {

// One source for the watcher and its readers, made at first use. A stop request cannot be
// withdrawn, so once interrupted the process stays so.
std::stop_source& interruptSource() {
    static std::stop_source source;
    return source;
}

// The same set is blocked here, waited for by the watcher and reset in the children, so a signal
// added to it takes effect in all three.
sigset_t interruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Starts the program with stdin from /dev/null and its output to `output` (-1: to /dev/null; -2:
// to the bench's own); 0 when it cannot be started.
pid_t spawn(const std::vector<std::string>& args, int output) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
        posix_spawn_file_actions_adddup2(&actions, output, 2);
    } else if (output == -1) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // File actions run in the order they were added, so descriptor 1 is already /dev/null when
        // 2 becomes a copy of it.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // The child gets the signals back that this process leaves to its interrupt thread.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, signals = interruptSignals();
    sigemptyset(&none);
    // A signal mask survives exec: without the empty one, a SIGTERM sent to the child would stay
    // pending instead of ending it.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? pid : 0;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& args, bool capture, double timeout) {
    ProcessResult result;
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the child; the copies dup2 makes on 1 and 2 do not
    // carry the flag and stay open.
    if (capture && ::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    const pid_t pid = spawn(args, capture ? pipeFds[1] : -2);
    const int spawned = pid > 0 ? 0 : -1;
    // The read below sees end of file only when every write end is closed, this process's own
    // included.
    if (capture) ::close(pipeFds[1]);
    if (spawned != 0) {
        if (capture) ::close(pipeFds[0]);
        result.output = args[0] + ": cannot be started";
        return result;
    }
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    auto late = [&] { return timeout > 0 && std::chrono::steady_clock::now() > deadline; };
    if (capture) {
        char buffer[4096];
        for (;;) {
            pollfd p{pipeFds[0], POLLIN, 0};
            // Wakes after 100 ms at the latest, so that the deadline is also checked while the
            // child prints nothing.
            const int ready = ::poll(&p, 1, 100);
            if (ready > 0) {
                const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
                if (n > 0) {
                    result.output.append(buffer, std::size_t(n));
                    continue;
                }
                // Zero means that the last write end was closed; an interrupted read is tried
                // again.
                if (n == 0 || errno != EINTR) break;
            }
            if (late()) {
                ::kill(pid, SIGKILL);
                result.timedOut = true;
                break;
            }
        }
        ::close(pipeFds[0]);
    }
    int status = 0;
    rusage usage{};
    // A child can close its output and live on, so the deadline is checked here too. After a kill
    // the loop continues until the child is reaped, and timedOut keeps it from being killed twice.
    if (timeout > 0) {
        while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (late() && !result.timedOut) {
                ::kill(pid, SIGKILL);
                result.timedOut = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else {
        while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
    }
    result.peakKiB = usage.ru_maxrss;
    result.succeeded = !result.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

RunningProcess::RunningProcess(const std::vector<std::string>& args) : pid_(spawn(args, -1)) {
    result_.started = started();
}

RunningProcess::~RunningProcess() {
    if (!started() || reaped_) return;
    ::kill(pid_, SIGKILL);
    wait();
}

// Once reaped, the pid may belong to another process, so nothing is sent to it any more.
void RunningProcess::signal(int number) const {
    if (started() && !reaped_) ::kill(pid_, number);
}

// Also true for a program that never started, so a loop that polls this ends. The call that finds
// the child gone reaps it and keeps the result for wait().
bool RunningProcess::ended() {
    if (!started() || reaped_) return true;
    rusage usage{};
    if (::wait4(pid_, &status_, WNOHANG, &usage) != pid_) return false;
    reaped_ = true;
    result_.peakKiB = usage.ru_maxrss;
    result_.succeeded = WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    return true;
}

// Can be called again, or after ended(): the child is reaped once and later calls return the kept
// result.
ProcessResult RunningProcess::wait() {
    if (!started() || reaped_) return result_;
    rusage usage{};
    while (::wait4(pid_, &status_, 0, &usage) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    result_.peakKiB = usage.ru_maxrss;
    result_.succeeded = WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    return result_;
}

ProcessResult forkAndWait(const std::vector<std::string>& args) {
    ProcessResult result;
    // Built before the fork, which leaves the child only its descriptors to set and the exec to
    // do.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // Set as soon as the fork worked: a program that cannot be executed exits with 127 and shows
    // as started but not succeeded.
    result.started = true;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peakKiB = usage.ru_maxrss;
    result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void mustRun(const std::vector<std::string>& args) {
    const ProcessResult r = runProcess(args);
    if (r.succeeded) return;
    std::string line;
    for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
    throw std::runtime_error(line + " failed: " + r.output);
}

void catchInterrupts() {
    sigset_t signals = interruptSignals();
    // Must come before the watcher starts, because a new thread inherits the mask. In a thread
    // that left these signals unblocked, their default action would end the process before any
    // cleanup.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    static std::jthread watcher([](std::stop_token stop) {
        const sigset_t set = interruptSignals();
        // sigtimedwait gives up after 0.1 s, so the loop notices the stop that the jthread's
        // destructor requests at exit, and the join is short.
        const timespec tick{0, 100'000'000};
        while (!stop.stop_requested()) {
            const int signal = ::sigtimedwait(&set, nullptr, &tick);
            // Later signals are taken and dropped, so a second Ctrl-C does not cut this process's
            // cleanup short.
            if (signal > 0 && !interruptSource().stop_requested()) {
                std::fprintf(stderr, "\ninterrupted: stopping and cleaning up\n");
                interruptSource().request_stop();
            }
        }
    });
}

std::stop_token interruptToken() { return interruptSource().get_token(); }
bool interrupted() { return interruptSource().stop_requested(); }

}  // namespace bench

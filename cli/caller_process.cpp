#include "cli/caller_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli_texts.h"
#include "measure/system/stop_signals.h"

namespace cli {
namespace {

// Ends the caller's process as the child ended: with its status, or by its signal.
[[noreturn]] void endAsTheChild(pid_t child) {
    int waited = 0;
    while (::waitpid(child, &waited, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(waited)) {
        const int signal = WTERMSIG(waited);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);  // the child dumped its core where it was asked to
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        ::_exit(measure::signalExitStatus(signal));
    }
    ::_exit(WIFEXITED(waited) ? WEXITSTATUS(waited) : 1);
}

// Whoever reads the command's standard streams to their end (a pipe, $(...), a terminal) gets
// that end now, while this process stays.
void letGoOfStandardStreams() {
    const int none = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (none >= 0) ::dup2(none, standard);
    if (none > STDERR_FILENO) ::close(none);
}

// In the child, a thread of its own, started before any other and deaf to every signal: it lets
// go of the standard streams once the parent asks on `asked`, and says so on `told`. The
// command's own thread may be the one that waits on a file system, and cannot.
void letGoWhenAsked(int asked, int told) {
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);  // the thread starts with them all held back
    try {
        std::thread([asked, told] {
            char byte = 0;
            if (::read(asked, &byte, 1) != 1) return;  // the parent ended: so does this process
            letGoOfStandardStreams();
            [[maybe_unused]] const ssize_t written = ::write(told, &byte, 1);
        }).detach();
    } catch (const std::system_error&) {  // no thread: the streams stay until this process ends
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The parent's whole life after the fork: the stop signals are held back, taken from
// `signals` and handed on; the child's word comes on `fromChild`, and `askChild` asks it to let
// go of the standard streams.
[[noreturn]] void waitForTheChild(pid_t child, int fromChild, int askChild, int signals) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> silentAt;
    int firstSignal = 0;
    for (;;) {
        int wait = -1;
        if (silentAt) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*silentAt - Clock::now());
            wait = left.count() > 0 ? int(left.count()) : 0;
        }
        pollfd waiting[2] = {{fromChild, POLLIN, 0}, {signals, POLLIN, 0}};
        const int ready = ::poll(waiting, 2, wait);
        if (ready < 0 && errno != EINTR) endAsTheChild(child);
        for (signalfd_siginfo info{}; ::read(signals, &info, sizeof info) == sizeof info;) {
            if (firstSignal == 0) {
                firstSignal = int(info.ssi_signo);
                silentAt = Clock::now() + std::chrono::milliseconds(kChildSilentAfterStopMilliseconds);
            }
            // One from the terminal went to the whole foreground group, the child too.
            if (info.ssi_code != SI_KERNEL) ::kill(child, int(info.ssi_signo));
        }
        if (waiting[0].revents) {
            unsigned char status = 0;
            const ssize_t n = ::read(fromChild, &status, 1);
            if (n == 1) ::_exit(status);  // the child stays, its output delivered
            if (n == 0 || errno != EINTR) endAsTheChild(child);
        }
        if (silentAt && Clock::now() >= *silentAt) {
            // The child's streams go first, so that the caller's reader gets their end with ours.
            [[maybe_unused]] const ssize_t asked = ::write(askChild, "", 1);
            pollfd told{fromChild, POLLIN, 0};
            ::poll(&told, 1, kChildLetsGoMilliseconds);
            const std::string said =
                std::string(texts::kCommandLeftWaiting) + std::to_string(child) + "\n" + texts::kLeftWaitingEnds + "\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said.data(), said.size());
            ::_exit(measure::signalExitStatus(firstSignal));
        }
    }
}

}  // namespace

CallerProcess CallerProcess::split() {
    const sigset_t stops = measure::stopSignals();
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &stops, &before);  // one sent as the child starts is the parent's to hand on
    int word[2] = {-1, -1}, ask[2] = {-1, -1};
    const int signals = ::signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t child = signals >= 0 && ::pipe2(word, O_CLOEXEC) == 0 && ::pipe2(ask, O_CLOEXEC) == 0 ? ::fork() : -1;
    if (child < 0) {  // one process, as it would be without this
        for (const int fd : {word[0], word[1], ask[0], ask[1], signals})
            if (fd >= 0) ::close(fd);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return CallerProcess(-1);
    }
    if (child == 0) {
        ::close(word[0]);
        ::close(ask[1]);
        ::close(signals);
        // A caller that kills the command with SIGKILL kills its copy too, as before.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(measure::signalExitStatus(SIGKILL));
        letGoWhenAsked(ask[0], ::fcntl(word[1], F_DUPFD_CLOEXEC, 0));
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return CallerProcess(word[1]);
    }
    ::close(word[1]);
    ::close(ask[0]);
    waitForTheChild(child, word[0], ask[1], signals);
}

CallerProcess::~CallerProcess() {
    if (toParent_ >= 0) ::close(toParent_);
}

void CallerProcess::leave(int status) {
    if (toParent_ < 0) return;
    ::prctl(PR_SET_PDEATHSIG, 0);  // the caller's process is about to end: this one stays
    letGoOfStandardStreams();
    const unsigned char word = static_cast<unsigned char>(status);
    [[maybe_unused]] const ssize_t written = ::write(toParent_, &word, 1);
    ::close(toParent_);
    toParent_ = -1;
}

}  // namespace cli

#pragma once
// Runs the real transfer-speed in a child process, without a display, with its standard streams
// on pipes or on a pseudo-terminal, and collects what it wrote and how it ended.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {

struct Ended {
    int status = -1;      // the exit status, or 128 + the signal that killed it, as a shell tells it
    bool exited = false;  // ended by itself, not killed: it had the chance to clean up
    std::string out, err;
};

inline Ended endedBy(int waited) {
    Ended ended;
    ended.exited = WIFEXITED(waited);
    ended.status = WIFEXITED(waited) ? WEXITSTATUS(waited) : WIFSIGNALED(waited) ? 128 + WTERMSIG(waited) : -1;
    return ended;
}

// In the child: as a user's shell would start it, whatever the test runner left ignored or
// blocked or open, and with no display to open a window on. `limit` runs last, for what the
// test wants otherwise (a resource limit).
inline void becomeTheProgram(const std::vector<std::string>& arguments, const std::function<void()>& limit = {}) {
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    ::close_range(3, ~0u, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("LC_ALL", "C.UTF-8", 1);  // "," and "." as separators
    std::vector<char*> argv;
    static const std::string program = TRANSFER_SPEED_PROGRAM;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (limit) limit();
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// Reads everything from each descriptor until all are closed.
inline void drain(const std::vector<std::pair<int, std::string*>>& sources) {
    std::vector<pollfd> open;
    for (const auto& source : sources) open.push_back({source.first, POLLIN, 0});
    char buffer[65536];
    while (!open.empty()) {
        if (::poll(open.data(), open.size(), -1) < 0) continue;
        for (std::size_t i = open.size(); i-- > 0;) {
            if (!open[i].revents) continue;
            const ssize_t n = ::read(open[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                for (const auto& source : sources)
                    if (source.first == open[i].fd) source.second->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                open.erase(open.begin() + std::ptrdiff_t(i));
            }
        }
    }
}

// Standard input from `input` (a file path; /dev/null by default), the outputs on pipes; `limit`
// as for becomeTheProgram.
inline Ended run(const std::vector<std::string>& arguments, const std::string& input = "/dev/null",
                 const std::function<void()>& limit = {}) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(input.c_str(), O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        becomeTheProgram(arguments, limit);
    }
    ::close(out[1]);
    ::close(err[1]);
    std::string output, errors;
    drain({{out[0], &output}, {err[0], &errors}});
    ::close(out[0]);
    ::close(err[0]);
    int waited = 0;
    ::waitpid(child, &waited, 0);
    Ended ended = endedBy(waited);
    ended.out = output;
    ended.err = errors;
    return ended;
}

// How the program sits on its pseudo-terminal.
struct TerminalSetup {
    bool outputOnPipe = false;  // standard output on a pipe of its own instead of the terminal
    std::string errorFile;      // standard error to this file instead of the terminal
    bool controlling = true;    // false: the terminal is left as the controlling terminal (TIOCNOTTY),
                                // and stays standard input
};

// The program on a pseudo-terminal: its controlling terminal, standard input and standard
// error; standard output there too, or on a pipe of its own. It starts only when go() is called,
// so that a test can first put it somewhere (a throttled cgroup).
class OnTerminal {
public:
    explicit OnTerminal(const std::vector<std::string>& arguments, bool outputOnPipe = false)
        : OnTerminal(arguments, onPipe(outputOnPipe)) {}
    OnTerminal(const std::vector<std::string>& arguments, const TerminalSetup& setup) {
        const bool outputOnPipe = setup.outputOnPipe;
        int out[2] = {-1, -1}, start[2];
        if ((outputOnPipe && ::pipe(out) != 0) || ::pipe(start) != 0) return;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 120;
        pid_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            ::close(start[1]);
            char byte;
            if (::read(start[0], &byte, 1) != 1) ::_exit(126);
            if (outputOnPipe) ::dup2(out[1], 1);
            if (!setup.errorFile.empty())
                ::dup2(::open(setup.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            if (!setup.controlling) {
                // The session leader letting its terminal go hangs up its foreground group: itself.
                std::signal(SIGHUP, SIG_IGN);
                ::ioctl(0, TIOCNOTTY);
            }
            becomeTheProgram(arguments);
        }
        ::close(start[0]);
        start_ = start[1];
        if (outputOnPipe) {
            ::close(out[1]);
            out_ = out[0];
        }
    }
    OnTerminal(const OnTerminal&) = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;
    ~OnTerminal() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {terminal_, out_, start_})
            if (fd >= 0) ::close(fd);
    }

    static TerminalSetup onPipe(bool outputOnPipe) {
        TerminalSetup setup;
        setup.outputOnPipe = outputOnPipe;
        return setup;
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void go() {
        [[maybe_unused]] const ssize_t written = ::write(start_, "x", 1);
        ::close(start_);
        start_ = -1;
    }

    // Waits until the terminal has shown text matching `pattern`; false after `timeout`.
    bool waitFor(const std::string& pattern, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        const std::regex wanted(pattern);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!std::regex_search(shown_, wanted)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{terminal_, POLLIN, 0};
            if (::poll(&ready, 1, int(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
            if (n <= 0) return false;  // the program has closed the terminal
            shown_.append(buffer, std::size_t(n));
        }
        return true;
    }

    // Waits until standard output's pipe has taken text matching `pattern`; false after `timeout`.
    // For a program whose end waits on something the test lets go of once it has seen the output.
    bool waitForOutput(const std::string& pattern, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        const std::regex wanted(pattern);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!std::regex_search(output_, wanted)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) return false;
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, int(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;  // closed without it
            output_.append(buffer, std::size_t(n));
        }
        return true;
    }

    // Keys typed on the terminal: "\x03" is Ctrl-C, "\x04" Ctrl-D, "\r" Enter.
    void type(const std::string& keys) {
        [[maybe_unused]] const ssize_t n = ::write(terminal_, keys.data(), keys.size());
    }

    // Waits for the program's end; `out` is the pipe's output, `err` all the terminal showed.
    Ended finish() {
        std::string tail, out;
        std::vector<std::pair<int, std::string*>> sources{{terminal_, &tail}};
        if (out_ >= 0) sources.push_back({out_, &out});
        drain(sources);  // the terminal reads EIO once the program has closed it
        int waited = 0;
        ::waitpid(pid_, &waited, 0);
        waited_ = true;
        shown_ += tail;
        Ended ended = endedBy(waited);
        ended.out = output_ + out;
        ended.err = shown_;
        return ended;
    }

private:
    pid_t pid_ = -1;
    int terminal_ = -1, out_ = -1, start_ = -1;
    bool waited_ = false;
    std::string shown_;
    std::string output_;  // what waitForOutput took of standard output
};

}  // namespace clitest

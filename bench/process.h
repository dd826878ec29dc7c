#pragma once
// Starting the programs the benchmark compares with or needs (cp, sync, mkfs, mount), and the
// benchmark's own Ctrl-C: it is taken by a thread of its own, so that whatever is running ends
// through the normal paths and every loop image and mount is taken down again.
#include <stop_token>
#include <string>
#include <vector>

namespace bench {

struct ProcessResult {
    bool started = false;
    bool succeeded = false;  // exited with 0
    bool timedOut = false;
    long peakKiB = 0;    // the child's resident-set high-water mark
    std::string output;  // stdout and stderr, when captured
};

// Runs a program found on PATH, stdin from /dev/null. Captured output is kept for messages;
// otherwise the child's output goes to the bench's own. A timeout (seconds, 0 = none) kills it.
ProcessResult runProcess(const std::vector<std::string>& args, bool capture = true, double timeout = 0);

// A program started and not waited for yet, its output to /dev/null: for what must be signalled
// while it runs. Killed and waited for with the object, unless waited for before.
class RunningProcess {
public:
    explicit RunningProcess(const std::vector<std::string>& args);
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    ~RunningProcess();
    bool started() const { return pid_ > 0; }
    void signal(int number) const;
    // Whether it has ended by now, without waiting.
    bool ended();
    // Waits for its end: whether it exited with 0, and its peak resident set.
    ProcessResult wait();
    int exitStatus() const { return status_; }  // as wait4 gave it

private:
    int pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
    ProcessResult result_;
};

// Starts the program by fork and exec (not by spawn, which shares this process's memory until the
// exec and so counts it in the child's peak), its output to /dev/null, and waits for it. Meant
// for a fresh, small process: the child's peak counts the pages it was forked with.
ProcessResult forkAndWait(const std::vector<std::string>& args);

// Runs it and throws std::runtime_error with its output when it does not succeed.
void mustRun(const std::vector<std::string>& args);

// SIGINT, SIGTERM and SIGHUP become a stop request. Call before any other thread exists.
void catchInterrupts();
std::stop_token interruptToken();
bool interrupted();

// Thrown between runs once an interrupt came.
struct Interrupted {};
inline void stopIfInterrupted() {
    if (interrupted()) throw Interrupted{};
}

}  // namespace bench

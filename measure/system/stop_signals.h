#pragma once
// The signals that ask the program to stop, the same for the command line and the window: every
// catchable one whose default action ends the program and that comes from outside it. Each is
// answered as Ctrl-C is: the copy stops, its partial file goes, and the program ends with
// 128 + the signal's number.
//
// Not among them: the faults a program causes itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGSYS, SIGTRAP), which must go on ending it at once; nor SIGPIPE and SIGXFSZ, which come from
// a write of the copy's own and are taken as that write's error instead (WriteSignalsIgnored).
#include <csignal>
#include <vector>

namespace measure {

// SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM,
// SIGPROF, SIGIO (SIGPOLL), SIGPWR, then the real-time signals.
const std::vector<int>& stopSignalNumbers();

// The status a program ends with when one of them stopped it: 128 + its number, as a shell
// reports a program that a signal ended (130 for Ctrl-C).
constexpr int signalExitStatus(int signal) { return 128 + signal; }

// Those of them that the program was not started with ignored (nohup, a background job): an
// ignored one stays ignored.
sigset_t stopSignals();

// While it lives, SIGPIPE and SIGXFSZ are ignored: a write into a pipe no one reads, or past the
// file size limit (ulimit -f), then fails with EPIPE or EFBIG, and the copy with its usual error,
// instead of the signal ending the program with a partial file left under the destination's
// name. What was set before comes back at its end.
class WriteSignalsIgnored {
public:
    WriteSignalsIgnored();
    ~WriteSignalsIgnored();
    WriteSignalsIgnored(const WriteSignalsIgnored&) = delete;
    WriteSignalsIgnored& operator=(const WriteSignalsIgnored&) = delete;

private:
    struct sigaction pipe_, fileSize_;
};

}  // namespace measure

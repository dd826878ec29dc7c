/*
 * Builds the set of stop signals from a fixed list less those ignored at the time of the call, and
 * separately keeps two write signals ignored for the lifetime of an object.
 */
#include "measure/system/stop_signals.h"

namespace measure {
namespace {

bool ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

std::vector<int> listed() {
    std::vector<int> numbers{SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                             SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
    // SIGRTMIN is a run-time value in glibc, so the real-time signals are added by a loop.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) numbers.push_back(signal);
    return numbers;
}

}  // namespace

const std::vector<int>& stopSignalNumbers() {
    static const std::vector<int> numbers = listed();
    return numbers;
}

// Dispositions are read anew on each call, so a signal ignored since the last one drops out.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : stopSignalNumbers())
        if (!ignored(signal)) sigaddset(&set, signal);
    return set;
}

WriteSignalsIgnored::WriteSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &pipe_);
    ::sigaction(SIGXFSZ, &ignore, &fileSize_);
}

WriteSignalsIgnored::~WriteSignalsIgnored() {
    ::sigaction(SIGPIPE, &pipe_, nullptr);
    ::sigaction(SIGXFSZ, &fileSize_, nullptr);
}

}  // namespace measure

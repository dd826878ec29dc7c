#include "cli/question_signals.h"

#include <cerrno>

#include <poll.h>
#include <pthread.h>

#include "measure/system/stop_signals.h"

namespace cli {
namespace {

volatile std::sig_atomic_t caught = 0;

void record(int signal) { caught = signal; }

}  // namespace

QuestionSignals::QuestionSignals(int& received) : received_(received), held_(measure::stopSignals()) {
    caught = 0;
    ::pthread_sigmask(SIG_BLOCK, &held_, &previousMask_);
    // Let in also when the command holds them (SignalRunner): one kept from before the question
    // ends it at once.
    waitMask_ = previousMask_;
    for (const int signal : measure::stopSignalNumbers())
        if (sigismember(&held_, signal)) sigdelset(&waitMask_, signal);
    struct sigaction handler {};
    handler.sa_handler = record;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESETHAND;  // and no SA_RESTART: a read returns
    for (const int signal : measure::stopSignalNumbers()) {
        ::sigaction(signal, nullptr, &previous_[signal]);
        if (sigismember(&held_, signal)) ::sigaction(signal, &handler, nullptr);
    }
}

QuestionSignals::~QuestionSignals() {
    // Let in what came meanwhile while the handler still records it, then put things back.
    ::pthread_sigmask(SIG_SETMASK, &waitMask_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    for (const int signal : measure::stopSignalNumbers()) ::sigaction(signal, &previous_[signal], nullptr);
    received_ = caught;
}

bool QuestionSignals::awaitInput(int fd) {
    pollfd input{fd, POLLIN, 0};
    // ppoll lets the held signals in only while it waits: one already pending ends it at once.
    int ready;
    do {
        ready = ::ppoll(&input, 1, nullptr, &waitMask_);
    } while (ready < 0 && errno == EINTR && caught == 0);
    ::pthread_sigmask(SIG_SETMASK, &waitMask_, nullptr);
    return caught == 0;
}

}  // namespace cli

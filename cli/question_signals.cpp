#include "cli/question_signals.h"

namespace cli {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t received_ = 0;

void record(int signal) { received_ = signal; }

bool ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals)
        if (!ignored(signal)) sigaddset(&set, signal);
    return set;
}

QuestionSignals::QuestionSignals() {
    received_ = 0;
    const sigset_t wanted = stopSignals();
    struct sigaction handler {};
    handler.sa_handler = record;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESETHAND;  // and no SA_RESTART: the read returns
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], nullptr, &previous_[i]);
        if (sigismember(&wanted, kSignals[i])) ::sigaction(kSignals[i], &handler, nullptr);
    }
}

QuestionSignals::~QuestionSignals() {
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
}

int QuestionSignals::received() const { return received_; }

}  // namespace cli

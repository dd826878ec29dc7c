#pragma once
// While the overwrite question waits: Ctrl-C, SIGTERM or SIGHUP interrupts the read, which then
// answers no. Handled once: a second signal ends the program the usual way, so a signal that
// comes before the read has begun cannot leave the question waiting for good.
#include <csignal>

namespace cli {

class QuestionSignals {
public:
    QuestionSignals();
    ~QuestionSignals();
    QuestionSignals(const QuestionSignals&) = delete;
    QuestionSignals& operator=(const QuestionSignals&) = delete;

    int received() const;  // the signal that came, 0 if none

private:
    struct sigaction previous_[3];
};

// The signals that stop a copy or a question: those of SIGINT, SIGTERM and SIGHUP that the
// program was not started with ignored (nohup, a background job).
sigset_t stopSignals();

}  // namespace cli

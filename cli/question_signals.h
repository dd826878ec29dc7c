#pragma once
// While the overwrite question waits: a stop signal (Ctrl-C, SIGTERM, SIGHUP, Ctrl-\ and the
// others of measure/system/stop_signals.h) ends the wait, and the question takes it as its "no". Made
// before the question is printed, so that a signal sent as soon as it shows is caught too; held
// back until the wait, which takes it atomically, so that a signal that comes just before the
// wait cannot leave the question waiting for good. The wait lets the signals in also where the
// command holds them back (SignalRunner): one that came before the question ends it at once.
// Handled once: a second signal ends the program the usual way.
#include <csignal>

namespace cli {

class QuestionSignals {
public:
    // `received` is set, when this goes, to the signal that came (0 if none).
    explicit QuestionSignals(int& received);
    ~QuestionSignals();
    QuestionSignals(const QuestionSignals&) = delete;
    QuestionSignals& operator=(const QuestionSignals&) = delete;

    // Waits until `fd` has something to read (a line, or its end on a terminal); false when a
    // signal came first. After it, a signal interrupts the read that follows.
    bool awaitInput(int fd);

private:
    int& received_;
    sigset_t held_, previousMask_, waitMask_;  // waitMask_: the previous mask with the stop signals let in
    struct sigaction previous_[NSIG];          // by the signal's number
};

}  // namespace cli

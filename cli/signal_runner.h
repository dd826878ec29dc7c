#pragma once
// How the command line runs the measure step: on a thread of its own, while this thread redraws
// the progress line a few times a second and turns the stop signals (measure/run/stop_signals.h) into a
// stop request. The core's copy then stops between two pieces and leaves nothing behind.
#include <csignal>

#include "cli/progress_line.h"
#include "measure/run/transfer_run.h"

namespace cli {

// A measure runner that tells which signal, if any, asked the run to stop, and whether it came in
// time to stop it.
class Runner : public measure::MeasureRunner {
public:
    // Why the runner cannot watch for signals (an errno), 0 when it can. The command looks before
    // its first step, so that such a failure ends it before anything is deleted.
    virtual int unavailable() const { return 0; }
    // The first signal taken, 0 if none.
    virtual int signal() const = 0;
    // Whether that signal stopped the step it came during: no copy was made. False for one that
    // came once the step had a complete copy under its name, past the point of no return: that
    // run stands.
    virtual bool stoppedTheStep() const = 0;
};

// From its making to its end the stop signals are held back from its thread and every thread
// started after (the whole command line), so that one that comes at any moment of the command is
// kept for the next run, which stops at once; the overwrite question lets them in while it waits
// (QuestionSignals). What is still pending at the end is taken and dropped: the command's work is
// done by then.
class SignalRunner : public Runner {
public:
    // Holds nothing when its descriptors cannot be had: see unavailable().
    // `namesSteps`: the progress line says which step it is about (the run has more than the copy).
    explicit SignalRunner(ProgressLine* progress = nullptr, bool namesSteps = false);
    ~SignalRunner() override;
    SignalRunner(const SignalRunner&) = delete;
    SignalRunner& operator=(const SignalRunner&) = delete;

    // A signal taken before the step stops it at once: the command is to end.
    measure::Measurement run(const Step& measure, measure::RunStep step) override;
    int unavailable() const override { return unavailable_; }
    int signal() const override { return signal_; }
    bool stoppedTheStep() const override { return stopped_; }

private:
    bool takeSignals();

    ProgressLine* progress_;
    bool namesSteps_;
    sigset_t held_, previousMask_;
    int signals_ = -1, finished_ = -1;  // a signalfd for the held signals; an eventfd the step's thread ends with
    int unavailable_ = 0;
    int signal_ = 0;
    bool stopped_ = false;
};

}  // namespace cli

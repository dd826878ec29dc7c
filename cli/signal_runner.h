#pragma once
// How the command line runs the measure step: on a thread of its own, while this thread redraws
// the progress line a few times a second and turns the stop signals (cli/stop_signals.h) into a
// stop request. The core's copy then stops between two pieces and leaves nothing behind.
#include "cli/progress_line.h"
#include "measure/transfer_run.h"

namespace cli {

// A measure runner that tells which signal, if any, asked the run to stop.
class Runner : public measure::MeasureRunner {
public:
    virtual int signal() const = 0;
};

class SignalRunner : public Runner {
public:
    explicit SignalRunner(ProgressLine* progress = nullptr) : progress_(progress) {}

    measure::Measurement run(const Step& measure) override;
    int signal() const override { return signal_; }

private:
    ProgressLine* progress_;
    int signal_ = 0;
};

}  // namespace cli

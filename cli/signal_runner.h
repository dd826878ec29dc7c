#pragma once
// How the command line runs a run's measurement: on the measurement task's thread, while this
// thread redraws the progress line a few times a second and turns the stop signals
// (measure/system/stop_signals.h) into a stop request. The core's copy then stops between two
// pieces and leaves nothing behind; one that waits on a file system that stopped answering is
// left there instead (cli/caller_process.h).
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "measure/run/measure_task.h"

namespace cli {

// Runs the measurement part of each run, and tells which signal, if any, asked the command to stop.
class Runner {
public:
    using Job = measure::MeasureTask::Job;
    virtual ~Runner() = default;
    // Why the runner cannot watch for signals (an errno), 0 when it can. The command looks before
    // its first step, so that such a failure ends it before anything is deleted.
    virtual int unavailable() const { return 0; }
    // `expectedBytes`: the source's size as the run looked it up, for the progress line.
    virtual measure::RunRecord perform(const Job& job, std::uint64_t expectedBytes) = 0;
    // Of a folder's run: the files the count before the copy found, for the progress line; none
    // for a file's.
    virtual void expectFiles(std::optional<std::uint64_t> files) { (void)files; }
    // Work beside the runs that may block where no stop reaches it (the history's): true once it
    // is done; false where a stop came first and the work was left to end, or hang, by itself.
    // It must own what it touches (cli/leavable_work.h). This one runs it here and now.
    virtual bool performLeavable(const std::function<void()>& work) {
        work();
        return true;
    }
    // The first signal taken, 0 if none.
    virtual int signal() const = 0;
    // A step that a stop left waiting in the kernel (RunRecord::leftWaiting), and the hidden
    // names its copy held in the destination's folder as it was left: they may remain.
    virtual bool leftWaiting() const { return false; }
    virtual std::vector<std::string> leftHiddenNames() const { return {}; }
};

// From its making to its end the stop signals are held back from its thread and every thread
// started after (the whole command line), so that one that comes at any moment of the command is
// kept for the next step, which stops at once; the overwrite question lets them in while it waits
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

    // A signal taken before a step stops it at once: the command is to end. A step that has not
    // answered a stop within kAnswerWithin waits where no stop reaches it (a file system that
    // stopped answering): it is left there, its task with it, and its record says only that
    // (RunRecord::leftWaiting); every later step is answered so at once. The task is waited for
    // as this runner goes: by then the command has delivered its output (cli/caller_process.h).
    measure::RunRecord perform(const Job& job, std::uint64_t expectedBytes) override;
    void expectFiles(std::optional<std::uint64_t> files) override {
        if (progress_) progress_->expectFiles(files);
    }
    // On a thread of its own, waited for beside the signals: a signal that comes before it is
    // done, or that came since the last step, leaves it. One taken by an earlier step does not:
    // that step has answered it.
    bool performLeavable(const std::function<void()>& work) override;
    int unavailable() const override { return unavailable_; }
    int signal() const override { return signal_; }
    bool leftWaiting() const override { return leftStep_; }
    std::vector<std::string> leftHiddenNames() const override { return leftNames_; }
    // That step, or work beside the runs that a stop left (performLeavable).
    bool leftAnyWork() const { return leftStep_ || leftWork_; }

    // How long a step has to answer a stop: a copy stops within a piece, and its partial file
    // goes with it, on every drive that answers at all.
    static constexpr int kAnswerWithinMilliseconds = 1500;

private:
    bool takeSignals();

    ProgressLine* progress_;
    bool namesSteps_;
    sigset_t held_, previousMask_;
    int signals_ = -1;                            // a signalfd for the held signals
    std::unique_ptr<measure::MeasureTask> task_;  // made once the signals are held: its threads inherit the mask
    int unavailable_ = 0;
    int signal_ = 0;
    bool leftStep_ = false, leftWork_ = false;
    std::vector<std::string> leftNames_;
};

}  // namespace cli

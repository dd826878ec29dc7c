#include "cli/signal_runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "cli/cli_texts.h"
#include "cli/leavable_work.h"
#include "measure/copy/hidden_names.h"
#include "measure/system/stop_signals.h"

namespace cli {
namespace {

constexpr int kRedrawMilliseconds = 250;
// Until the copy's first report: its line then shows as soon as the data moves.
constexpr int kFirstDrawMilliseconds = 20;

// What the progress line calls each step.
const char* stepCaption(measure::RunStep step) {
    switch (step) {
    case measure::RunStep::ReadingAlone: return texts::kStepReadingAlone;
    case measure::RunStep::WritingAlone: return texts::kStepWritingAlone;
    case measure::RunStep::Copy: return texts::kStepCopy;
    case measure::RunStep::Verify: return texts::kStepVerify;
    }
    return "";
}

}  // namespace

SignalRunner::SignalRunner(ProgressLine* progress, bool namesSteps)
    : progress_(progress), namesSteps_(namesSteps), held_(measure::stopSignals()) {
    signals_ = ::signalfd(-1, &held_, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals_ >= 0) {
        try {
            task_ = std::make_unique<measure::MeasureTask>();
        } catch (const std::system_error& failure) {
            errno = failure.code().value();
        }
    }
    if (!task_) {
        unavailable_ = errno;
        if (signals_ >= 0) ::close(signals_);
        signals_ = -1;
        return;  // the signals keep their usual action
    }
    // Threads started later, the task's own among them, inherit the mask.
    ::pthread_sigmask(SIG_BLOCK, &held_, &previousMask_);
}

SignalRunner::~SignalRunner() {
    if (signals_ < 0) return;
    task_.reset();  // a step under way stops, and its thread is gone before the signals come back
    for (signalfd_siginfo info{}; ::read(signals_, &info, sizeof info) == sizeof info;) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    ::close(signals_);
}

bool SignalRunner::takeSignals() {
    bool any = false;
    for (signalfd_siginfo info{}; ::read(signals_, &info, sizeof info) == sizeof info; any = true)
        if (signal_ == 0) signal_ = int(info.ssi_signo);
    return any;
}

measure::RunRecord SignalRunner::perform(const Job& job, std::uint64_t expectedBytes) {
    if (signals_ < 0) throw std::system_error(unavailable_, std::generic_category(), "signalfd/eventfd");
    // A step left waiting holds the task: nothing more runs on it.
    if (leftStep_) return measure::RunRecord{.outcome = measure::Outcome::Stopped, .leftWaiting = true};
    measure::MeasureTask& task = *task_;
    if (progress_) progress_->expect(expectedBytes);
    if (signal_ != 0) task.requestStop();
    task.start(job);
    std::optional<measure::RunStep> drawnStep;
    std::optional<std::chrono::steady_clock::time_point> leaveAt;
    for (;;) {
        if (signal_ != 0 && !leaveAt)
            leaveAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWithinMilliseconds);
        pollfd done{task.doneDescriptor(), POLLIN, 0};
        if (leaveAt && std::chrono::steady_clock::now() >= *leaveAt && ::poll(&done, 1, 0) == 0) {
            leftStep_ = true;
            leftNames_ = measure::hiddenNamesHeld();
            if (progress_) progress_->clear();
            return measure::RunRecord{.outcome = measure::Outcome::Stopped, .leftWaiting = true};
        }
        // Nothing while the source's cache is dropped: the seconds count from the step's first
        // report, as the measured time does.
        const auto step = task.step();
        const auto progress = task.recorder().snapshot(measure::CourseRecorder::Clock::now());
        if (progress_ && step != drawnStep) {
            progress_->clear();  // a step's line goes with it
            progress_->setStep(namesSteps_ && step ? stepCaption(*step) : "");
            drawnStep = step;
        }
        if (progress_ && progress.started) progress_->draw(progress);
        int wait = progress.started ? kRedrawMilliseconds : kFirstDrawMilliseconds;
        if (leaveAt) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*leaveAt - std::chrono::steady_clock::now());
            wait = std::max(1, std::min(wait, int(left.count()) + 1));
        }
        pollfd waiting[2] = {{signals_, POLLIN, 0}, {task.doneDescriptor(), POLLIN, 0}};
        if (::poll(waiting, 2, wait) < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        if (takeSignals()) task.requestStop();
        if (waiting[1].revents & POLLIN) break;
    }
    takeSignals();
    if (progress_) progress_->clear();
    return task.take();
}

bool SignalRunner::performLeavable(const std::function<void()>& work) {
    if (signals_ < 0) throw std::system_error(unavailable_, std::generic_category(), "signalfd/eventfd");
    if (takeSignals()) return false;  // never started: nothing of it waits
    std::optional<LeavableWork> leavable;
    try {
        leavable.emplace(work);
    } catch (const std::system_error&) {
        work();  // where no thread can be had, here, as if it could not be left
        return true;
    }
    for (;;) {
        pollfd waiting[2] = {{signals_, POLLIN, 0}, {leavable->doneDescriptor(), POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(kRedrawMilliseconds));
        if (waiting[1].revents & POLLIN) break;
        if (takeSignals()) {
            leftWork_ = true;
            return false;  // the thread goes on alone, owning what it holds
        }
    }
    takeSignals();  // one that came as it ended is too late to leave it
    leavable->take();
    return true;
}

}  // namespace cli

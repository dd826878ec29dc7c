#include "cli/signal_runner.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "cli/cli_texts.h"
#include "measure/run/stop_signals.h"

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
    if (signals_ >= 0) finished_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (finished_ < 0) {
        unavailable_ = errno;
        if (signals_ >= 0) ::close(signals_);
        signals_ = -1;
        return;  // the signals keep their usual action
    }
    // Threads started later, the copy's own among them, inherit the mask.
    ::pthread_sigmask(SIG_BLOCK, &held_, &previousMask_);
}

SignalRunner::~SignalRunner() {
    if (signals_ < 0) return;
    for (signalfd_siginfo info{}; ::read(signals_, &info, sizeof info) == sizeof info;) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    ::close(signals_);
    ::close(finished_);
}

bool SignalRunner::takeSignals() {
    bool any = false;
    for (signalfd_siginfo info{}; ::read(signals_, &info, sizeof info) == sizeof info; any = true)
        if (signal_ == 0) signal_ = int(info.ssi_signo);
    return any;
}

measure::Measurement SignalRunner::run(const Step& measure, measure::RunStep step) {
    if (signals_ < 0) throw std::system_error(unavailable_, std::generic_category(), "signalfd/eventfd");
    if (progress_) progress_->setStep(namesSteps_ ? stepCaption(step) : "");
    const measure::WriteSignalsIgnored writeErrorsInstead;
    // Written by the copy's thread, read here for the progress line.
    measure::ThroughputTrace trace;
    measure::Measurement measurement;
    std::exception_ptr failure;
    {
        std::jthread worker([&](std::stop_token stop) {
            const measure::CopyControl control{stop, {}, &trace};
            try {
                measurement = measure(control);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(finished_, &one, sizeof one);
        });
        if (signal_ != 0) worker.request_stop();
        for (;;) {
            // Nothing while the source's cache is dropped: the seconds count from the copy's
            // first report, as the measured time does.
            const auto progress = trace.snapshot(measure::ThroughputTrace::Clock::now());
            if (progress_ && progress.started) progress_->draw(progress);
            const int wait = progress.started ? kRedrawMilliseconds : kFirstDrawMilliseconds;
            pollfd waiting[2] = {{signals_, POLLIN, 0}, {finished_, POLLIN, 0}};
            if (::poll(waiting, 2, wait) < 0 && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            if (takeSignals()) worker.request_stop();
            std::uint64_t ended = 0;
            if (::read(finished_, &ended, sizeof ended) == sizeof ended) break;
        }
    }  // joined
    takeSignals();
    if (progress_) progress_->clear();
    if (failure) std::rethrow_exception(failure);
    stopped_ = signal_ != 0 && measurement.copy.failedStep == measure::CopyStep::Stopped;
    return measurement;
}

}  // namespace cli

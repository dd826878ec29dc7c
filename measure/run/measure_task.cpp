#include "measure/run/measure_task.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

#include "measure/system/stop_signals.h"

namespace measure {

// Each step with the task's stop request and recorder, said as the step under way.
class MeasureTask::Steps : public MeasureRunner {
public:
    explicit Steps(MeasureTask& task) : task_(task) {}
    Measurement run(const Step& measure, RunStep which) override {
        task_.step_.store(int(which));
        return measure(CopyControl{task_.jobStop_.get_token(), {}, &task_.recorder_, {}});
    }

private:
    MeasureTask& task_;
};

MeasureTask::MeasureTask() : done_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!done_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

MeasureTask::~MeasureTask() {
    if (!thread_) return;
    requestStop();
    thread_.reset();  // joins
}

void MeasureTask::start(Job job, std::function<void()> whenDone) {
    record_.reset();
    failure_ = nullptr;
    recorder_.reset();
    jobStop_ = std::stop_source();
    if (stop_.stop_requested()) jobStop_.request_stop();
    thread_.emplace([this, job = std::move(job), whenDone = std::move(whenDone)] {
        {
            // A write past ulimit -f, or into a pipe no one reads, fails the step with its error
            // instead of ending the program with a partial file under the destination's name.
            const WriteSignalsIgnored writeErrorsInstead;
            Steps steps(*this);
            try {
                record_ = job(steps);
            } catch (...) {
                failure_ = std::current_exception();  // thrown again where the record is taken
            }
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(done_.get(), &one, sizeof one);
        if (whenDone) whenDone();
    });
}

RunRecord MeasureTask::take() {
    thread_.reset();  // joins: the job is done, or about to be
    std::uint64_t ended = 0;
    [[maybe_unused]] const ssize_t read = ::read(done_.get(), &ended, sizeof ended);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    RunRecord record = std::move(*record_);
    record_.reset();
    return record;
}

std::optional<RunStep> MeasureTask::step() const {
    const int step = step_.load();
    return step < 0 ? std::nullopt : std::optional(RunStep(step));
}

}  // namespace measure

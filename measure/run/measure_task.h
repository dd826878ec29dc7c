#pragma once
// One run's measurement on a thread of its own, the same for every front end: the window starts
// it from its click and returns, the command line waits on its descriptor beside its signals, the
// benchmark times it. The front end reads the step under way and its course so far meanwhile, may ask it
// to stop, and takes the record once the task says it is done.
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

#include "measure/copy/unique_fd.h"
#include "measure/course/course_recorder.h"
#include "measure/run/measurement.h"
#include "measure/run/run_record.h"

namespace measure {

class MeasureTask {
public:
    // The run's part after the question: it runs its steps through the runner it is given.
    using Job = std::function<RunRecord(MeasureRunner& steps)>;

    // Throws std::system_error where no eventfd or thread can be had.
    MeasureTask();
    // A job under way is asked to stop and waited for: what it uses may go after the task.
    ~MeasureTask();
    MeasureTask(const MeasureTask&) = delete;
    MeasureTask& operator=(const MeasureTask&) = delete;

    // One job at a time: the one before must have been taken. `whenDone` runs on the task's
    // thread once the record can be taken, for a front end that hears of it by a queued signal.
    void start(Job job, std::function<void()> whenDone = {});
    // Started and not yet taken.
    bool running() const { return thread_.has_value(); }
    // Readable once the job is done, until its record is taken.
    int doneDescriptor() const { return done_.get(); }
    // Waits for the job if it is not done yet; throws again what it threw.
    RunRecord take();

    // Stops the job under way and every one started later: the front end is ending.
    void requestStop() {
        stop_.request_stop();
        jobStop_.request_stop();
    }
    bool stopRequested() const { return stop_.stop_requested(); }
    // Stops the job under way only, as a user's stop button does; the next one runs.
    void stopJob() { jobStop_.request_stop(); }

    // The step under way, or the last one; nothing before the first.
    std::optional<RunStep> step() const;
    // The course of the step under way, or of the last one; written by the task's thread.
    const CourseRecorder& recorder() const { return recorder_; }

private:
    class Steps;

    UniqueFd done_;
    std::stop_source stop_;
    std::stop_source jobStop_;  // the job under way's: stopped by either request
    CourseRecorder recorder_;
    std::atomic<int> step_{-1};
    std::optional<RunRecord> record_;
    std::exception_ptr failure_;
    std::optional<std::jthread> thread_;  // last: joined before what it uses goes
};

}  // namespace measure

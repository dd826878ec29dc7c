#pragma once
// Runs one task at a time on a thread that lives as long as the object, for work that goes on
// beside its owner's. The owner hears of each task, its result or what it threw, through the
// future it got for it.
#include <condition_variable>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>

namespace measure {

template <class Result>
class TaskThread {
public:
    TaskThread() = default;  // throws std::system_error where no thread can be had
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;
    // Going away, it ends its thread after the task in hand: what the tasks use may go after it.
    ~TaskThread() = default;

    // One task at a time: the one before must be done, its future waited for.
    template <class Work>
    std::future<Result> run(Work work) {
        std::packaged_task<Result()> task(std::move(work));
        std::future<Result> done = task.get_future();
        {
            const std::lock_guard lock(mutex_);
            task_ = std::move(task);
        }
        wake_.notify_one();
        return done;
    }

private:
    void serve(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (wake_.wait(lock, stop, [this] { return task_.valid(); })) {
            std::packaged_task<Result()> task = std::move(task_);
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::packaged_task<Result()> task_;
    std::jthread thread_{[this](std::stop_token stop) { serve(stop); }};  // last: stopped and joined first
};

}  // namespace measure

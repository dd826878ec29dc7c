#pragma once
// The pieces of one file of the fill, waited for in order on a thread of their own while the
// next ones are written: each is recorded in the course the moment it is known to be on the
// drive, so that the course does not lag behind it by what is still on its way, and the pace
// learns the drive's rate from the same moments.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "measure/course/course_recorder.h"
#include "measure/drive_check/piece_pace.h"

namespace measure {

class FileLanding {
public:
    // `start`: the fill's bytes before this file; `total`: the fill's planned bytes. Both
    // `pace` and `course` must outlive it; `pace` is used under its lock only.
    FileLanding(int fd, std::uint64_t start, std::uint64_t total, PiecePace& pace, CourseRecorder& course);
    ~FileLanding();
    FileLanding(const FileLanding&) = delete;
    FileLanding& operator=(const FileLanding&) = delete;

    std::size_t piece() const;
    // Bytes written from `offset`, their writeback started: waited for after those before them.
    void handOver(std::uint64_t offset, std::uint64_t length);
    // Until no more than the pace's window is on its way, a wait failed, or `giveUp` says so
    // (asked every 50 ms).
    void waitForRoom(const std::function<bool()>& giveUp);
    // Until every piece handed over has landed; with `abandon`, only the one being waited for.
    // The errno of the first wait that failed, else 0.
    int finish(bool abandon);
    // The bytes of the file known to be on the drive.
    std::uint64_t landed() const;
    // Whether a wait failed: nothing written after it is known to be there.
    bool failed() const;

private:
    void waitInOrder();

    const int fd_;
    const std::uint64_t start_, total_;
    PiecePace& pace_;
    CourseRecorder& course_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> waiting_;  // offset, length
    std::uint64_t handedOver_ = 0, landed_ = 0;
    bool closing_ = false, abandon_ = false;
    int error_ = 0;
    std::chrono::steady_clock::time_point last_;
    std::thread waiter_;
};

}  // namespace measure

/*
 * Confirms on a second thread, piece by piece, that written data has reached the drive. The writer
 * calls handOver after each piece and waitForRoom to keep the backlog within the pace's window;
 * waitInOrder takes the pieces from the queue, waits for each and feeds the pace and the course.
 * One mutex guards the queue, the counters and the pace, and one condition variable wakes both
 * sides. The descriptor has to stay open until finish has returned.
 */
#include "measure/drive_check/file_landing.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace measure {
namespace {

// Waits until `length` bytes from `offset` are on the drive: 0, or the errno. Where ranges cannot
// be waited for, the whole file's data is.
int waitOnDrive(int fd, off_t offset, off_t length, bool& rangesWork) {
    if (rangesWork) {
        if (::sync_file_range(fd, offset, length,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0)
            return 0;
        if (errno != ENOSYS && errno != EINVAL && errno != ESPIPE && errno != EOPNOTSUPP) return errno;
        // Remembered by the caller's flag, so later pieces go straight to fdatasync.
        rangesWork = false;
    }
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

}  // namespace

// The thread starts in the last initialiser, and waiter_ is declared last, so the members it uses
// exist before it runs.
FileLanding::FileLanding(int fd, std::uint64_t start, std::uint64_t total, PiecePace& pace, CourseRecorder& course)
    : fd_(fd),
      start_(start),
      total_(total),
      pace_(pace),
      course_(course),
      last_(std::chrono::steady_clock::now()),
      waiter_([this] { waitInOrder(); }) {}

FileLanding::~FileLanding() { finish(true); }

std::size_t FileLanding::piece() const {
    const std::lock_guard lock(mutex_);
    return pace_.piece();
}

void FileLanding::handOver(std::uint64_t offset, std::uint64_t length) {
    ::sync_file_range(fd_, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
    const std::lock_guard lock(mutex_);
    waiting_.emplace_back(offset, length);
    handedOver_ += length;
    changed_.notify_all();
}

void FileLanding::waitForRoom(const std::function<bool()>& giveUp) {
    std::unique_lock lock(mutex_);
    while (error_ == 0 && handedOver_ - landed_ > pace_.window()) {
        // The time limit lets giveUp be asked even while nothing lands. It is called with the
        // mutex held, so it must not call back into this object.
        changed_.wait_for(lock, std::chrono::milliseconds(50));
        if (giveUp()) return;
    }
}

int FileLanding::finish(bool abandon) {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        abandon_ = abandon_ || abandon;
        changed_.notify_all();
    }
    // Joined without the lock, which the waiter needs to reach its end.
    if (waiter_.joinable()) waiter_.join();
    const std::lock_guard lock(mutex_);
    return error_;
}

std::uint64_t FileLanding::landed() const {
    const std::lock_guard lock(mutex_);
    return landed_;
}

bool FileLanding::failed() const {
    const std::lock_guard lock(mutex_);
    return error_ != 0;
}

void FileLanding::waitInOrder() {
    bool rangesWork = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
        // Closing alone lets the queue run empty first; abandoning or an earlier error leaves the
        // rest unwaited.
        if (waiting_.empty() || abandon_ || error_ != 0) return;
        const auto [offset, length] = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        const int error = waitOnDrive(fd_, off_t(offset), off_t(length), rangesWork);
        const auto now = std::chrono::steady_clock::now();
        lock.lock();
        if (error != 0) {
            error_ = error;
        } else {
            landed_ += length;
            // Timed from the previous landing, not from the start of this wait, since writeback of
            // a piece overlaps the waits before it.
            pace_.observe(length, std::chrono::duration<double>(now - last_).count());
            last_ = now;
            course_.record(start_ + landed_, total_, now);
        }
        changed_.notify_all();
    }
}

}  // namespace measure

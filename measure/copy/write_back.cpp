#include "measure/copy/write_back.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>

namespace measure {
namespace {

// A wait for the previous window longer than this means the drive writes more slowly than the
// file is written; the windows then shrink, down to the smallest.
constexpr std::chrono::milliseconds kSlowWait{100};
constexpr std::uint64_t kSmallestWindow = std::uint64_t(1) << 20;

// sync_file_range has no meaning for this file, or a seccomp filter refuses it; the file is then
// flushed only at the end.
bool refusedBySyncFileRange(int error) {
    return error == EINVAL || error == ESPIPE || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

}  // namespace

WindowedWriteBack::WindowedWriteBack(int fd, CopyCalls& calls, std::uint64_t largestWindow, OnDrive onDrive)
    : fd_(fd), calls_(calls), largest_(largestWindow), onDrive_(std::move(onDrive)) {}

void WindowedWriteBack::start() {
    onDrive_(0);
    windowed_ = calls_.syncFileRange(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
    if (!windowed_ && refusedBySyncFileRange(errno)) refusal_ = errno;
    // Any other error here is a real write error, which the final flush reports again.
    window_ = smallestWindow();  // until the drive has shown it keeps up
}

std::uint64_t WindowedWriteBack::windowEnd(std::uint64_t total) const {
    return std::min(total, windowStart_ + window_);
}

// The window just filled goes to the drive, and the writer goes on filling the next one while
// the write-back's thread hands it over: on btrfs, the thread that asks for the write-back
// computes the data's checksums. The window before is handed over first, so that at most three
// windows are in the cache at a time.
bool WindowedWriteBack::filled(std::uint64_t end) {
    if (!windowed_) {
        windowStart_ = end;  // only the final flush hands data to the drive
        return true;
    }
    if (!handedOver()) return false;
    handing_ = handOff({previousStart_, windowStart_, end});
    previousStart_ = windowStart_;
    windowStart_ = end;
    return true;
}

bool WindowedWriteBack::finish(std::uint64_t total) {
    if (!handedOver()) return false;
    if (calls_.fdatasync(fd_) != 0) return fail(errno);
    ::posix_fadvise(fd_, off_t(previousStart_), 0, POSIX_FADV_DONTNEED);  // the last windows too
    onDrive_(total);
    return true;
}

// One thread for all the windows: starting one for each would cost tmpfs a few percent.
std::future<WindowedWriteBack::HandOver> WindowedWriteBack::handOff(const Window& window) {
    try {
        if (!helper_) helper_.emplace();
        return helper_->run([this, window] { return handOver(window); });
    } catch (const std::system_error&) {
        // No thread to be had: the writer hands the window over itself.
        std::promise<HandOver> done;
        done.set_value(handOver(window));
        return done.get_future();
    }
}

// Waits for the window handed off last; the wait for the one before it fits the windows to the
// drive.
bool WindowedWriteBack::handedOver() {
    if (!handing_.valid()) return true;
    const HandOver done = handing_.get();  // what the progress report threw comes out here
    if (!done.ok) return fail(done.error);
    if (done.waited) fitWindowToDrive(*done.waited);
    return true;
}

// The window goes to the drive; the one before it is waited for, then dropped from the cache,
// and counts as done. A copy's source pages are clean and hold no one up; the next run drops
// them before its clock starts. Dropping them window by window would cost btrfs a fresh look-up
// of the file's extents each time, a third of its speed. Beside the writer, only this touches
// the file's write-back and reports progress.
WindowedWriteBack::HandOver WindowedWriteBack::handOver(const Window window) {
    HandOver done;
    if (sync(window.start, window.end - window.start, SYNC_FILE_RANGE_WRITE) != 0) return {false, errno, {}};
    if (window.previous < window.start) {
        const auto waitStarted = std::chrono::steady_clock::now();
        if (sync(window.previous, window.start - window.previous,
                 SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            return {false, errno, {}};
        done.waited = std::chrono::steady_clock::now() - waitStarted;
        ::posix_fadvise(fd_, off_t(window.previous), off_t(window.start - window.previous), POSIX_FADV_DONTNEED);
        onDrive_(window.start);
    }
    return done;
}

// What is handed to the drive must be written before a stopped copy can go away, so the windows
// start small and grow while the drive keeps up; on a drive that writes slowly (the wait for the
// previous window shows it) they shrink again, until that wait is short.
void WindowedWriteBack::fitWindowToDrive(std::chrono::steady_clock::duration waited) {
    if (waited > kSlowWait && window_ > smallestWindow())
        window_ = std::max(window_ / 2, smallestWindow());
    else if (waited < kSlowWait / 4 && window_ < largestWindow())
        window_ = std::min(window_ * 2, largestWindow());
}

std::uint64_t WindowedWriteBack::largestWindow() const { return std::max<std::uint64_t>(largest_, 1); }
std::uint64_t WindowedWriteBack::smallestWindow() const { return std::min(kSmallestWindow, largestWindow()); }

int WindowedWriteBack::sync(std::uint64_t offset, std::uint64_t length, unsigned flags) {
    int status;
    while ((status = calls_.syncFileRange(fd_, off_t(offset), off_t(length), flags)) != 0 && errno == EINTR) {
    }
    return status;
}

bool WindowedWriteBack::fail(int error) {
    error_ = error;
    return false;
}

}  // namespace measure

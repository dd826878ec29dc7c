#pragma once
// Hands a file being written to its drive window by window, so that little of it stays dirty or
// cached and the rate counts what is on the drive. The writer fills a window, says so, and goes
// on with the next while a thread of the write-back's own hands the full one over and waits for
// the one before; in the end everything is flushed with fdatasync. The copy and the measurement
// of writing alone both write this way.
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>

#include "measure/copy/copy_calls.h"
#include "measure/copy/task_thread.h"

namespace measure {

class WindowedWriteBack {
public:
    // Bytes of the file known to be on its drive; called once per window from the write-back's
    // thread, and from the writer's at the start and the end. What it throws comes out of the
    // writer's next call. However the writing ends, what it writes may be read only once the
    // write-back is gone: until then its thread may still be reporting the last window.
    using OnDrive = std::function<void(std::uint64_t)>;

    // `largestWindow`: the most handed to the drive at a time; windows start at 1 MiB (or this,
    // where smaller) and grow to it while the drive keeps up.
    WindowedWriteBack(int fd, CopyCalls& calls, std::uint64_t largestWindow, OnDrive onDrive);
    WindowedWriteBack(const WindowedWriteBack&) = delete;
    WindowedWriteBack& operator=(const WindowedWriteBack&) = delete;

    // Before any data: reports 0 on the drive and asks whether the windowing can work here.
    void start();
    bool windowed() const { return windowed_; }
    int refusal() const { return refusal_; }  // errno of the refused probe, 0 where it was not

    // Where the window being filled ends: the writer writes no further before filled().
    std::uint64_t windowEnd(std::uint64_t total) const;
    // The writer has written the window up to `end`. False on a write error the drive reported
    // for an earlier window, with error().
    bool filled(std::uint64_t end);
    // After the last of `total` bytes: waits for the windows, flushes the file, and drops it from
    // the cache. False with error() where the drive reports a failure.
    bool finish(std::uint64_t total);
    int error() const { return error_; }

private:
    struct Window {
        std::uint64_t previous, start, end;  // the window before ends where this one starts
    };
    struct HandOver {
        bool ok = true;
        int error = 0;
        std::optional<std::chrono::steady_clock::duration> waited;  // for the window before, if any
    };

    std::future<HandOver> handOff(const Window& window);
    bool handedOver();
    HandOver handOver(Window window);
    void fitWindowToDrive(std::chrono::steady_clock::duration waited);
    std::uint64_t largestWindow() const;
    std::uint64_t smallestWindow() const;
    int sync(std::uint64_t offset, std::uint64_t length, unsigned flags);
    bool fail(int error);

    const int fd_;
    CopyCalls& calls_;
    const std::uint64_t largest_;
    const OnDrive onDrive_;
    bool windowed_ = false;
    int refusal_ = 0;
    int error_ = 0;
    std::uint64_t window_ = 0;
    std::uint64_t windowStart_ = 0;
    std::uint64_t previousStart_ = 0;
    std::future<HandOver> handing_;
    // Last, so that its thread ends before anything its tasks use goes away.
    std::optional<TaskThread<HandOver>> helper_;
};

}  // namespace measure

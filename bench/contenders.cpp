/*
 * Makes one copy per call, through the program's own code, through outside processes or through
 * bare system calls, and reports whether it worked. The bare copies share one shape: Files opens
 * both ends, a loop moves data until the kernel returns 0 at the end of the source, and finish
 * flushes and closes. When such a loop fails midway, the partial destination stays behind for the
 * caller to remove. Timing a whole copy is also the caller's work; only programCopy reports a time
 * of its own, that of the final flush.
 */
#include "bench/contenders.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include "bench/process.h"
#include "measure/copy/unique_fd.h"
#include "measure/run/measure_task.h"
#include "measure/run/transfer_run.h"
#include "measure/system/posix_file_system.h"
#include "measure/system/steady_clock.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// The real file operations, with the copy's options chosen by the bench.
class TunedFileSystem : public measure::PosixFileSystem {
public:
    explicit TunedFileSystem(const measure::CopyOptions& options) : options_(options) {}
    // Replaces the one operation that takes tuning; the rest of the file operations stay those of
    // the base class.
    measure::CopyResult copyFile(const measure::Source& source, const measure::Destination& destination,
                                 const measure::CopyControl& control) override {
        return measure::copyFile(source, destination, control, options_);
    }

private:
    measure::CopyOptions options_;
};

// Both ends of a bare copy. O_EXCL makes opening fail when the destination already exists, so a
// leftover from an earlier run shows as a failed copy instead of being written over. Check ok()
// before using the descriptors.
class Files {
public:
    Files(const std::string& from, const std::string& to)
        : in_(::open(from.c_str(), O_RDONLY | O_CLOEXEC)),
          out_(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)) {}
    bool ok() const { return in_ && out_; }
    int in() const { return in_.get(); }
    int out() const { return out_.get(); }
    // The end every limit shares: the data on the drive, and the descriptor closed.
    bool finish() {
        // The flush result is kept in a variable so that close still runs after a failed
        // fdatasync; success needs both.
        const bool synced = ::fdatasync(out_.get()) == 0;
        return out_.close() == 0 && synced;
    }

private:
    measure::UniqueFd in_, out_;
};

constexpr std::size_t kChunk = std::size_t(1) << 20;

}  // namespace

// Runs performTransfer on the task's thread while this thread plays the window's timer, and
// returns only once the task has signalled its end. An interrupted or failed copy comes back with
// ok false and no flush time.
CopyRun programCopy(const std::string& from, const std::string& to, const measure::CopyOptions& options,
                    std::stop_token stop, const std::function<void()>& onWorker) {
    // The job below uses files, clock and request by reference from another thread, so they are
    // declared before the task and destroyed after it.
    TunedFileSystem files(options);
    measure::SteadyClock clock;
    const measure::TransferRequest request{
        .ends = {std::make_shared<const measure::Source>(from), std::make_shared<const measure::Destination>(to)}};

    // The window's run as it runs it: the measurement task, the window's job, and the window's
    // timer reading the course so far four times a second until the task's descriptor says it is done.
    measure::MeasureTask task;
    task.start([&](measure::MeasureRunner& steps) {
        if (onWorker) onWorker();
        return measure::performTransfer(files, clock, request, {}, steps);
    });
    // Passes a stop of the caller's token on to the task, at once if it was already requested.
    // Declared after the task, it is unregistered before the task is destroyed.
    std::stop_callback forward(stop, [&] { task.requestStop(); });
    std::uint64_t shown = 0;
    // A poll that times out after 250 ms returns 0 and leads to one snapshot. One cut short by a
    // signal leaves POLLIN unset, so the loop goes on until the descriptor is really readable.
    for (pollfd done{task.doneDescriptor(), POLLIN, 0}; ::poll(&done, 1, 250) == 0 || !(done.revents & POLLIN);)
        shown = task.recorder().snapshot(Clock::now()).done;
    (void)shown;
    const measure::RunRecord record = task.take();

    CopyRun run;
    run.result = record.measurement->copy;
    run.ok = run.result.copied;
    // From the last window's report to the one after the final flush.
    const std::vector<measure::CoursePoint>& course = record.measurement->course;
    // With the last two points at 4.00 s and 4.25 s the flush took 0.25 s. A course of fewer than
    // two points leaves the -1 that means unknown.
    if (run.ok && course.size() >= 2) run.flushSeconds = course.back().seconds - course[course.size() - 2].seconds;
    return run;
}

bool cpAndSync(const std::string& from, const std::string& to) {
    // sync runs only after cp succeeded; given a file name, it flushes that file rather than every
    // file system.
    return runProcess({"cp", "--reflink=never", from, to}).succeeded && runProcess({"sync", to}).succeeded;
}

bool ddWithFsync(const std::string& from, const std::string& to) {
    return runProcess({"dd", "if=" + from, "of=" + to, "bs=1M", "conv=fsync", "status=none"}).succeeded;
}

bool sendfileCopy(const std::string& from, const std::string& to) {
    Files files(from, to);
    if (!files.ok()) return false;
    for (;;) {
        // The null offset makes the kernel advance the source's own file position, so a call that
        // moves less than the 1 GiB asked for is simply continued by the next.
        const ssize_t n = ::sendfile(files.out(), files.in(), nullptr, std::size_t(1) << 30);
        if (n == 0) break;
        if (n < 0) return false;
    }
    return files.finish();
}

bool spliceCopy(const std::string& from, const std::string& to) {
    Files files(from, to);
    int pipeFds[2];
    // The pipe is made only after both files opened, so returning here leaves no pipe descriptors
    // open.
    if (!files.ok() || ::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, int(kChunk));
    bool ok = true;
    for (;;) {
        // Brings in at most what the pipe can hold, possibly less than kChunk, so the returned
        // count says how much the inner loop must drain.
        ssize_t in = ::splice(files.in(), nullptr, pipeFds[1], nullptr, kChunk, SPLICE_F_MOVE);
        if (in <= 0) {
            ok = in == 0;
            break;
        }
        // The pipe is emptied before the next read: moving 1 MiB in and 256 KiB out leaves 768 KiB
        // for further rounds.
        while (in > 0) {
            const ssize_t out = ::splice(pipeFds[0], nullptr, files.out(), nullptr, std::size_t(in), SPLICE_F_MOVE);
            if (out <= 0) {
                ok = false;
                break;
            }
            in -= out;
        }
        // The break above leaves only the inner loop; this one ends the copy while still reaching
        // the closing of the pipe.
        if (!ok) break;
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return ok && files.finish();
}

bool readWriteCopy(const std::string& from, const std::string& to) {
    Files files(from, to);
    if (!files.ok()) return false;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
        const ssize_t n = ::read(files.in(), buffer.get(), kChunk);
        if (n == 0) break;
        if (n < 0) return false;
        // write may take only part of the buffer, so put counts what is already written and the
        // rest is offered again before the next read.
        for (ssize_t put = 0; put < n;) {
            const ssize_t w = ::write(files.out(), buffer.get() + put, std::size_t(n - put));
            if (w <= 0) return false;
            put += w;
        }
    }
    return files.finish();
}

bool cloneCopy(const std::string& from, const std::string& to) {
    Files files(from, to);
    if (!files.ok()) return false;
    for (;;) {
        // Both null offsets use and advance the files' own positions, so repeated calls continue
        // until 0 marks the end of the source.
        const ssize_t n = ::copy_file_range(files.in(), nullptr, files.out(), nullptr, std::size_t(1) << 30, 0);
        if (n == 0) break;
        if (n < 0) return false;
    }
    return files.finish();
}

bool cliCopy(const std::string& program, const std::string& from, const std::string& to, bool keepHistory) {
    if (!keepHistory) return runProcess({program, "--quiet", "--no-history", from, to}).succeeded;
    // Kept, as every run is, but in a history of the bench's own beside the copy, not the user's.
    const std::string history = std::filesystem::path(to).parent_path() / "bench-history.sqlite3";
    return runProcess({program, "--quiet", "--history-file", history, from, to}).succeeded;
}

bool cliAvailable(const std::string& program) {
    // Spares starting a process for a path that is absent or not executable.
    if (::access(program.c_str(), X_OK) != 0) return false;
    // The window program would not know the option; whatever it does, it gets a few seconds.
    return runProcess({program, "--version"}, true, 5).succeeded;
}

}  // namespace bench

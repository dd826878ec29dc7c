#include "measure/file_copy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/task_thread.h"

namespace measure {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so that the caller sees the result (a network file system reports write errors here).
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// A wait for the previous window longer than this means the drive writes more slowly than the
// copy reads; the windows then shrink, down to the smallest.
constexpr std::chrono::milliseconds kSlowWait{100};
constexpr std::uint64_t kSmallestWindow = std::uint64_t(1) << 20;

// splice or sendfile cannot move data between these two files (some special and network file
// systems, a destination opened for appending); EPERM is how seccomp filters in containers
// refuse a call.
bool refusedByKernelCopy(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// sync_file_range has no meaning for this destination, or a seccomp filter refuses it; the copy
// then flushes only at the end.
bool refusedBySyncFileRange(int error) {
    return error == EINVAL || error == ESPIPE || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// The file system has no hard links (FAT, some FUSE and SMB file systems): the temporary name is
// renamed instead.
bool refusedByLink(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV || error == EMLINK ||
           error == EINVAL;
}

// A hidden name in the folder that nothing has: the prefix and eight random letters and digits.
std::string temporaryName() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        const auto now = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(now >> (i * 7));
    }
    std::string name = kTemporaryNamePrefix;
    for (const unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
    return name;
}

// The file system cannot make unnamed files (network and FUSE file systems, old kernels).
bool refusedByUnnamed(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The file the copy makes, from its creation until it is the finished copy under its name. Until
// then, however the copy ends, it is taken away again: an unnamed file vanishes with its
// descriptor; one under a temporary name is removed only while that name still refers to it.
class CopyInProgress {
public:
    CopyInProgress(const Destination& destination, CopyCalls& calls, CopyResult& result)
        : destination_(destination), calls_(calls), result_(result) {}
    CopyInProgress(const CopyInProgress&) = delete;
    CopyInProgress& operator=(const CopyInProgress&) = delete;
    ~CopyInProgress() {
        if (!temporary_.empty()) destination_.removeNameIfItIs(temporary_, result_.device, result_.inode);
    }

    // Creates the file; false with the step and errno in the result.
    bool create(mode_t mode) {
        const DestinationEntry entry = destination_.entry();
        if (entry != DestinationEntry::Nothing) {
            const int error = entry == DestinationEntry::Unreachable ? destination_.unreachableError()
                              : entry == DestinationEntry::Folder     ? EISDIR
                                                                      : EEXIST;
            return fail(error ? error : ENOENT);
        }
        int fd = calls_.openUnnamed(destination_.folder(), mode);
        if (fd >= 0) {
            result_.unnamed = true;
        } else {
            if (!refusedByUnnamed(errno)) return fail(errno);
            fd = createTemporary(mode);
            if (fd < 0) return fail(errno);
            result_.temporaryName = true;
        }
        fd_ = std::make_unique<FileDescriptor>(fd);
        struct stat status {};
        if (::fstat(fd, &status) != 0) return fail(errno);
        result_.device = status.st_dev;
        result_.inode = status.st_ino;
        return true;
    }

    int fd() const { return fd_->get(); }

    // Names the flushed copy and closes it; false with the step and errno in the result. Every
    // way of naming fails on a name that anything has taken meanwhile.
    bool finish() {
        if (calls_.linkName(fd(), destination_.folder(), destination_.name().c_str()) == 0) {
            // The copy's own file got the name, whatever was done to the temporary one meanwhile;
            // that goes only while it is still the copy's.
            if (!temporary_.empty() && destination_.removeNameIfItIs(temporary_, result_.device, result_.inode))
                temporary_.clear();
        } else if (temporary_.empty() || !(refusedByLink(errno) || errno == ENOENT)) {
            // ENOENT: no /proc, and no right to link from the descriptor itself.
            return failAt(CopyStep::Name, errno);
        } else if (!isTheCopy(temporary_)) {
            return failAt(CopyStep::Name, ENOENT);  // someone took the temporary name away
        } else if (calls_.renameNoReplace(destination_.folder(), temporary_.c_str(), destination_.name().c_str()) != 0) {
            return failAt(CopyStep::Name, errno);
        } else {
            temporary_.clear();
        }
        // A network file system reports late write errors as it closes: such a copy is no copy,
        // and goes again while the name is still its own.
        if (fd_->close() != 0) {
            const int error = errno;
            destination_.removeIfItIs(result_.device, result_.inode);
            return failAt(CopyStep::CloseDestination, error);
        }
        return true;
    }

private:
    // O_EXCL: never follows a link at the name and never opens what was already there; a name
    // that is taken is tried again with another suffix.
    int createTemporary(mode_t mode) {
        for (int attempt = 0; attempt < 64; ++attempt) {
            std::string name = temporaryName();
            const int fd = ::openat(destination_.folder(), name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
            if (fd >= 0) {
                temporary_ = std::move(name);
                return fd;
            }
            if (errno != EEXIST) return -1;
        }
        return -1;
    }
    bool isTheCopy(const std::string& name) const {
        struct stat status {};
        return ::fstatat(destination_.folder(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               status.st_dev == result_.device && status.st_ino == result_.inode;
    }
    bool fail(int error) { return failAt(CopyStep::CreateDestination, error); }
    bool failAt(CopyStep step, int error) {
        result_.failedStep = step;
        result_.error = error;
        return false;
    }

    const Destination& destination_;
    CopyCalls& calls_;
    CopyResult& result_;
    std::unique_ptr<FileDescriptor> fd_;
    std::string temporary_;  // the hidden name while the copy has it
};

// The pipe splice moves the data through, as large as one piece where the system lets it be: the
// kernel's default of 64 KiB would make the writes to the destination small. A user past the
// system's limit for pipes keeps the default size.
class Pipe {
public:
    Pipe(CopyCalls& calls, std::size_t wanted) {
        if (calls.openPipe(ends_) != 0) {
            error_ = errno;
            ends_[0] = ends_[1] = -1;
            return;
        }
        const int size = ::fcntl(ends_[1], F_SETPIPE_SZ, int(std::min<std::size_t>(wanted, 1u << 30)));
        capacity_ = std::size_t(std::max(size > 0 ? size : ::fcntl(ends_[1], F_GETPIPE_SZ), 1));
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        for (const int fd : ends_)
            if (fd >= 0) ::close(fd);
    }
    bool ok() const { return ends_[0] >= 0; }
    int error() const { return error_; }  // why there is none
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    std::size_t capacity() const { return capacity_; }

private:
    int ends_[2] = {-1, -1};
    int error_ = 0;
    std::size_t capacity_ = 0;
};

// Moves exactly the size the source had when it was opened: a file that grows meanwhile cannot
// keep the copy going forever, and one that shrinks is reported.
class Transfer {
public:
    Transfer(int in, int out, std::uint64_t total, char* buffer, const Pipe* pipe, const CopyControl& control,
             const CopyOptions& options, CopyCalls& calls, CopyResult& result)
        : in_(in), out_(out), total_(total), buffer_(buffer), pipe_(pipe), control_(control), options_(options),
          calls_(calls), result_(result) {}

    bool run() {
        const bool copied = copy();
        // Nothing the hand-over does may come after the copy's result, whatever ended it.
        if (handing_.valid()) handing_.wait();
        return copied;
    }

private:
    // A full window, the one before it, and what handing it to the drive came to.
    struct Window {
        std::uint64_t previous, start, end;
    };
    struct HandOver {
        bool ok = true;
        int error = 0;  // of the call that failed
        std::optional<std::chrono::steady_clock::duration> waited;  // for the window before, if any
    };

    bool copy() {
        result_.method = options_.firstMethod == CopyMethod::None ? CopyMethod::Splice : options_.firstMethod;
        if (result_.method == CopyMethod::Splice && !pipe_->ok()) switchTo(CopyMethod::Sendfile, pipe_->error());
        report(0);  // the copy itself starts now: the source's cache was dropped before
        probeWindowing();
        window_ = smallestWindow();  // until the drive has shown it keeps up
        const std::uint64_t piece = std::max<std::uint64_t>(options_.piece, 1);
        while (result_.bytes < total_) {
            if (control_.stop.stop_requested()) return fail(CopyStep::Stopped, 0);
            const std::uint64_t windowEnd = std::min(total_, windowStart_ + window_);
            const ssize_t moved = move(std::size_t(std::min(piece, windowEnd - result_.bytes)));
            if (moved < 0) {
                const int error = errno;
                if (error == EINTR) continue;  // the stop request is looked at on top of the loop
                if (result_.bytes == 0 && fallBack(error)) continue;
                return fail(error == ENOMEM && !buffer_ ? CopyStep::Allocate : CopyStep::Transfer, error);
            }
            if (moved == 0) {
                // Some file systems answer splice or sendfile with 0 for a file that has data:
                // only a read that finds nothing means the source really ended early.
                if (fallBack(0)) continue;
                return fail(CopyStep::SourceShrank, 0);
            }
            result_.bytes += std::uint64_t(moved);
            if (result_.bytes == windowEnd && !endWindow()) return false;
        }
        if (!handedOver()) return false;
        if (calls_.fdatasync(out_) != 0) return fail(CopyStep::Flush, errno);
        ::posix_fadvise(out_, off_t(previousStart_), 0, POSIX_FADV_DONTNEED);  // the last windows too
        // The flush may take seconds on a slow drive: a stop asked for meanwhile is answered now,
        // before the copy is named, and the copy is discarded.
        if (control_.stop.stop_requested()) return fail(CopyStep::Stopped, 0);
        report(total_);
        return true;
    }

    // Asked once, before any data: the windowing needs sync_file_range on this destination.
    void probeWindowing() {
        result_.windowed = calls_.syncFileRange(out_, 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
        if (!result_.windowed && refusedBySyncFileRange(errno)) {
            result_.fellBack = true;
            result_.fallbackError = errno;
        }
        // Any other error here is a real write error, which the final flush reports again.
    }

    // Falls back only while nothing has been written (a refusal is about support, which the first
    // call shows), except for a method that answers 0, after which the next one tells the truth,
    // in the end a read. The next method reads on from what has been written.
    bool fallBack(int error) {
        if (result_.method == CopyMethod::ReadWrite) return false;
        if (error != 0 && !refusedByKernelCopy(error)) return false;
        if (::lseek(in_, off_t(result_.bytes), SEEK_SET) < 0) return false;
        switchTo(result_.method == CopyMethod::Splice ? CopyMethod::Sendfile : CopyMethod::ReadWrite, error);
        return true;
    }
    // The copy goes on with the next method; the result keeps why.
    void switchTo(CopyMethod next, int error) {
        result_.method = next;
        result_.fellBack = true;
        result_.fallbackError = error;
    }

    // One call of the current method: bytes written, 0 where it found nothing to move, -1 with errno.
    ssize_t move(std::size_t wanted) {
        if (result_.method == CopyMethod::Splice) return spliceThroughPipe(wanted);
        if (result_.method == CopyMethod::Sendfile) return calls_.sendfile(out_, in_, wanted);
        if (!buffer_) {
            errno = ENOMEM;  // the buffer could not be had before the copy began
            return -1;
        }
        const ssize_t got = calls_.read(in_, buffer_, std::min(wanted, kReadWriteBuffer));
        if (got <= 0) return got;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = calls_.write(out_, buffer_ + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return -1;
            done += put;
        }
        return got;
    }

    // Into the pipe from the source, then out of it into the destination until it is empty. What
    // a failure leaves in the pipe is not written: it counts as not moved, and a method to fall
    // back on reads it again from the source.
    ssize_t spliceThroughPipe(std::size_t wanted) {
        const ssize_t got = calls_.splice(in_, pipe_->writeEnd(), std::min(wanted, pipe_->capacity()));
        if (got <= 0) return got;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = calls_.splice(pipe_->readEnd(), out_, std::size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                result_.bytes += std::uint64_t(done);
                return put;
            }
            done += put;
        }
        return got;
    }

    // The window just filled goes to the drive, and the copy goes on filling the next one while
    // a thread of its own hands it over: on btrfs, the thread that asks for the write-back
    // computes the data's checksums. The window before is handed over first, so that at most
    // three windows are in the cache at a time.
    bool endWindow() {
        const std::uint64_t end = result_.bytes;
        if (!result_.windowed) {
            windowStart_ = end;  // only the final flush hands data to the drive
            return true;
        }
        if (!handedOver()) return false;
        handing_ = handOff({previousStart_, windowStart_, end});
        previousStart_ = windowStart_;
        windowStart_ = end;
        return true;
    }

    // One thread for all the windows: starting one for each would cost tmpfs a few percent.
    std::future<HandOver> handOff(const Window& window) {
        try {
            if (!helper_) helper_.emplace();
            return helper_->run([this, window] { return handOver(window); });
        } catch (const std::system_error&) {
            // No thread to be had: the copy hands the window over itself.
            std::promise<HandOver> done;
            done.set_value(handOver(window));
            return done.get_future();
        }
    }

    // Waits for the window handed off last; the wait for the one before it fits the windows to
    // the drive.
    bool handedOver() {
        if (!handing_.valid()) return true;
        const HandOver done = handing_.get();  // what the progress report threw comes out here
        if (!done.ok) return fail(CopyStep::Flush, done.error);
        if (done.waited) fitWindowToDrive(*done.waited);
        return true;
    }

    // The window goes to the drive; the one before it is waited for, then dropped from the
    // cache, and counts as done. The source's pages are clean and hold no one up; the next run
    // drops them before its clock starts. Dropping them window by window would cost btrfs a
    // fresh look-up of the file's extents each time, a third of its speed. Beside the copy, only
    // this touches the destination's write-back and reports progress.
    HandOver handOver(const Window window) {
        HandOver done;
        if (sync(window.start, window.end - window.start, SYNC_FILE_RANGE_WRITE) != 0) return {false, errno, {}};
        if (window.previous < window.start) {
            const auto waitStarted = std::chrono::steady_clock::now();
            if (sync(window.previous, window.start - window.previous,
                     SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
                return {false, errno, {}};
            done.waited = std::chrono::steady_clock::now() - waitStarted;
            ::posix_fadvise(out_, off_t(window.previous), off_t(window.start - window.previous), POSIX_FADV_DONTNEED);
            report(window.start);
        }
        return done;
    }

    // What is handed to the drive must be written before a stopped copy can go away, so the
    // windows start small and grow while the drive keeps up; on a drive that writes slowly (the
    // wait for the previous window shows it) they shrink again, until that wait is short.
    void fitWindowToDrive(std::chrono::steady_clock::duration waited) {
        if (waited > kSlowWait && window_ > smallestWindow()) window_ = std::max(window_ / 2, smallestWindow());
        else if (waited < kSlowWait / 4 && window_ < largestWindow()) window_ = std::min(window_ * 2, largestWindow());
    }
    std::uint64_t largestWindow() const { return std::max<std::uint64_t>(options_.window, 1); }
    std::uint64_t smallestWindow() const { return std::min<std::uint64_t>(kSmallestWindow, largestWindow()); }

    int sync(std::uint64_t offset, std::uint64_t length, unsigned flags) {
        int status;
        while ((status = calls_.syncFileRange(out_, off_t(offset), off_t(length), flags)) != 0 && errno == EINTR) {
        }
        return status;
    }

    void report(std::uint64_t onDrive) {
        result_.onDrive = onDrive;
        if (control_.progress) control_.progress(onDrive, total_);
    }

    bool fail(CopyStep step, int error) {
        result_.failedStep = step;
        result_.error = error;
        return false;
    }

    const int in_, out_;
    const std::uint64_t total_;
    char* const buffer_;
    const Pipe* const pipe_;
    const CopyControl& control_;
    const CopyOptions& options_;
    CopyCalls& calls_;
    CopyResult& result_;
    std::uint64_t window_ = 0;
    std::uint64_t windowStart_ = 0;
    std::uint64_t previousStart_ = 0;
    std::future<HandOver> handing_;
    // Last, so that its thread ends before anything its tasks use goes away.
    std::optional<TaskThread<HandOver>> helper_;
};

CopyResult copyAndName(const Source& source, const Destination& destination, const CopyControl& control,
                       const CopyOptions& options) {
    CopyResult result;
    auto fail = [&](CopyStep step, int error) {
        result.failedStep = step;
        result.error = error;
        return result;
    };
    CopyCalls& calls = options.calls ? *options.calls : CopyCalls::real();
    const int in = source.fd();
    if (in < 0) return fail(CopyStep::OpenSource, source.openError());
    struct stat status {};
    if (::fstat(in, &status) != 0) return fail(CopyStep::OpenSource, errno);
    if (!S_ISREG(status.st_mode)) return fail(CopyStep::SourceNotRegular, 0);
    // A held source is read from its start by every run.
    if (::lseek(in, 0, SEEK_SET) != 0) return fail(CopyStep::OpenSource, errno);

    // The destination first: where descriptors are short, the pipe is what can be done without
    // (the copy then falls back on sendfile). Untouched, the buffer costs no memory; a copy by
    // splice or sendfile never touches it.
    CopyInProgress copy(destination, calls, result);
    if (!copy.create(status.st_mode & 0777)) return result;
    const std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(calls.allocate(kReadWriteBuffer)),
                                                             &std::free);
    if (!buffer && options.firstMethod == CopyMethod::ReadWrite) return fail(CopyStep::Allocate, ENOMEM);
    std::optional<Pipe> pipe;
    if (options.firstMethod == CopyMethod::Splice || options.firstMethod == CopyMethod::None)
        pipe.emplace(calls, std::max<std::size_t>(options.piece, 1));

    Transfer transfer(in, copy.fd(), std::uint64_t(status.st_size), buffer.get(), pipe ? &*pipe : nullptr, control,
                      options, calls, result);
    if (!transfer.run()) return result;
    // Like the data, the time of the last change travels with the copy; failing to set it does
    // not make the copy fail.
    const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    ::futimens(copy.fd(), times);
    // The last moment a stop can still be answered with no copy.
    if (control.stop.stop_requested()) return fail(CopyStep::Stopped, 0);
    if (!copy.finish()) return result;
    result.copied = true;
    return result;
}

}  // namespace

int CopyCalls::openPipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC); }
ssize_t CopyCalls::splice(int in, int out, std::size_t count) {
    return ::splice(in, nullptr, out, nullptr, count, SPLICE_F_MOVE);
}
ssize_t CopyCalls::sendfile(int out, int in, std::size_t count) { return ::sendfile(out, in, nullptr, count); }
ssize_t CopyCalls::read(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }
ssize_t CopyCalls::write(int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); }
int CopyCalls::syncFileRange(int fd, off_t offset, off_t count, unsigned flags) {
    return ::sync_file_range(fd, offset, count, flags);
}
void* CopyCalls::allocate(std::size_t bytes) { return std::malloc(bytes); }
int CopyCalls::openUnnamed(int folder, mode_t mode) {
    return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_NONBLOCK | O_CLOEXEC, mode);
}
int CopyCalls::fdatasync(int fd) { return ::fdatasync(fd); }
int CopyCalls::linkName(int fd, int folder, const char* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    // Without /proc mounted: straight from the descriptor, which needs CAP_DAC_READ_SEARCH.
    return ::linkat(fd, "", folder, name, AT_EMPTY_PATH);
}
int CopyCalls::renameNoReplace(int folder, const char* from, const char* to) {
    return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}

CopyCalls& CopyCalls::real() {
    static CopyCalls calls;
    return calls;
}

CopyResult copyFile(const std::string& source, const Destination& destination, const CopyControl& control,
                    const CopyOptions& options) {
    return copyFile(Source(source), destination, control, options);
}

CopyResult copyFile(const Source& source, const Destination& destination, const CopyControl& control,
                    const CopyOptions& options) {
    // Nothing thrown may leave the copy: whatever it had made is already gone when it arrives here.
    try {
        return copyAndName(source, destination, control, options);
    } catch (const std::bad_alloc&) {
        return {.failedStep = CopyStep::Allocate, .error = ENOMEM};
    } catch (...) {
        return {.failedStep = CopyStep::Transfer, .error = EIO};
    }
}

void dropCachedPages(const Source& source) {
    if (!source.regular()) return;
    // Dirty pages cannot be dropped, only written back first; on a read-only medium there are
    // none, and the error that says so does not matter.
    ::fdatasync(source.fd());
    ::posix_fadvise(source.fd(), 0, 0, POSIX_FADV_DONTNEED);
}

void dropCachedPages(const std::string& path) { dropCachedPages(Source(path)); }

const char* describe(CopyMethod method) {
    switch (method) {
    case CopyMethod::None: return "none";
    case CopyMethod::Splice: return "splice";
    case CopyMethod::Sendfile: return "sendfile";
    case CopyMethod::ReadWrite: return "read/write";
    }
    return "?";
}

const char* describe(CopyStep step) {
    switch (step) {
    case CopyStep::None: return "none";
    case CopyStep::OpenSource: return "open_source";
    case CopyStep::SourceNotRegular: return "source_not_regular";
    case CopyStep::Allocate: return "allocate";
    case CopyStep::CreateDestination: return "create_destination";
    case CopyStep::Transfer: return "transfer";
    case CopyStep::SourceShrank: return "source_shrank";
    case CopyStep::Flush: return "flush";
    case CopyStep::Name: return "name";
    case CopyStep::CloseDestination: return "close_destination";
    case CopyStep::Stopped: return "stopped";
    }
    return "?";
}

}  // namespace measure

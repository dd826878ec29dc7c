#include "measure/file_copy.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace measure {
namespace {

// Large requests keep the number of system calls small; the kernel splits them as it likes.
constexpr std::size_t kKernelChunk = std::size_t(1) << 30;
constexpr std::size_t kBufferSize = std::size_t(1) << 20;

// ENOSYS means this kernel has no copy_file_range at all: asked once, then never again.
std::atomic<bool> copyFileRangeMissing{false};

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

int openSource(const char* path) {
    // O_NONBLOCK: opening a FIFO that took the file's place must not wait for a writer.
    return ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Whether an error from a method means "not supported for these two files" rather than a failure.
bool refusedByCopyFileRange(int error) {
    switch (error) {
    case ENOSYS:      // kernel before 4.5
    case EXDEV:       // kernels 5.3 to 5.18, and some file systems, refuse copies between file systems
    case EOPNOTSUPP:  // the file system has no support (some FUSE and network file systems)
    case EINVAL:      // special file systems (procfs, sysfs) and overlay corner cases
    case EPERM:       // seen on some network and FUSE mounts
        return true;
    default:
        return false;
    }
}

bool refusedBySendfile(int error) {
    return error == EINVAL || error == ENOSYS;  // the source file system cannot feed sendfile
}

struct Transfer {
    int in;
    int out;
    std::uint64_t remaining;
    CopyResult& result;
    std::unique_ptr<char[]> buffer;

    // Moves up to `remaining` bytes with one call of the current method; -1 with errno on failure.
    ssize_t step() {
        const std::size_t wanted = std::size_t(std::min<std::uint64_t>(remaining, kKernelChunk));
        switch (result.method) {
        case CopyMethod::CopyFileRange:
            return ::copy_file_range(in, nullptr, out, nullptr, wanted, 0);
        case CopyMethod::Sendfile:
            return ::sendfile(out, in, nullptr, wanted);
        default:
            return readThenWrite(std::min(wanted, kBufferSize));
        }
    }

    ssize_t readThenWrite(std::size_t wanted) {
        if (!buffer) buffer.reset(new char[kBufferSize]);
        const ssize_t got = ::read(in, buffer.get(), wanted);
        if (got <= 0) return got;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.get() + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return -1;
            done += put;
        }
        return got;
    }

    // Falls back only while the current method has moved nothing: a refusal is about support,
    // which the first call shows; an error after data has moved is a real failure.
    bool fallBack(int error, std::uint64_t movedByMethod) {
        if (movedByMethod != 0) return false;
        if (result.method == CopyMethod::CopyFileRange && refusedByCopyFileRange(error)) {
            if (error == ENOSYS) copyFileRangeMissing = true;
            result.method = CopyMethod::Sendfile;
        } else if (result.method == CopyMethod::Sendfile && refusedBySendfile(error)) {
            result.method = CopyMethod::ReadWrite;
        } else {
            return false;
        }
        result.fellBack = true;
        return true;
    }

    // Copies exactly the size the source had when it was opened: a file that grows meanwhile
    // cannot keep the copy going forever, and one that shrinks is reported.
    bool run() {
        std::uint64_t movedByMethod = 0;
        while (remaining > 0) {
            const ssize_t moved = step();
            if (moved < 0) {
                const int error = errno;
                if (error == EINTR) continue;
                if (fallBack(error, movedByMethod)) {
                    movedByMethod = 0;
                    continue;
                }
                result.failedStep = CopyStep::Transfer;
                result.error = error;
                return false;
            }
            if (moved == 0) {
                result.failedStep = CopyStep::SourceShrank;
                return false;
            }
            remaining -= std::uint64_t(moved);
            movedByMethod += std::uint64_t(moved);
            result.bytes += std::uint64_t(moved);
        }
        return true;
    }
};

CopyResult fail(CopyResult result, CopyStep step, int error) {
    result.failedStep = step;
    result.error = error;
    return result;
}

}  // namespace

CopyResult copyFile(const std::string& source, const std::string& destination, CopyMethod firstMethod) {
    CopyResult result;
    FileDescriptor in(openSource(source.c_str()));
    if (in.get() < 0) return fail(result, CopyStep::OpenSource, errno);
    struct stat status {};
    if (::fstat(in.get(), &status) != 0) return fail(result, CopyStep::OpenSource, errno);
    if (!S_ISREG(status.st_mode)) return fail(result, CopyStep::SourceNotRegular, 0);

    // O_NONBLOCK: a FIFO there fails at once (no reader) instead of waiting for one.
    FileDescriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                              status.st_mode & 0777));
    if (out.get() < 0) return fail(result, CopyStep::CreateDestination, errno);

    result.method = firstMethod == CopyMethod::None ? CopyMethod::CopyFileRange : firstMethod;
    if (result.method == CopyMethod::CopyFileRange && copyFileRangeMissing) result.method = CopyMethod::Sendfile;
    Transfer transfer{in.get(), out.get(), std::uint64_t(status.st_size), result, nullptr};
    bool ok = transfer.run();
    if (ok && ::fdatasync(out.get()) != 0) {
        result = fail(result, CopyStep::Flush, errno);
        ok = false;
    }
    if (ok) {
        // Like the data, the time of the last change travels with the copy; failing to set it
        // does not make the copy fail.
        const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
        ::futimens(out.get(), times);
    }
    if (out.close() != 0 && ok) {
        result = fail(result, CopyStep::CloseDestination, errno);
        ok = false;
    }
    if (!ok) {
        // A partly written destination would pass for a good copy: remove it.
        ::unlink(destination.c_str());
        return result;
    }
    result.copied = true;
    return result;
}

void dropCachedPages(const std::string& path) {
    FileDescriptor fd(openSource(path.c_str()));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

const char* describe(CopyMethod method) {
    switch (method) {
    case CopyMethod::None: return "none";
    case CopyMethod::CopyFileRange: return "copy_file_range";
    case CopyMethod::Sendfile: return "sendfile";
    case CopyMethod::ReadWrite: return "read/write";
    }
    return "?";
}

const char* describe(CopyStep step) {
    switch (step) {
    case CopyStep::None: return "none";
    case CopyStep::OpenSource: return "opening the source";
    case CopyStep::SourceNotRegular: return "the source is not a regular file";
    case CopyStep::CreateDestination: return "creating the destination";
    case CopyStep::Transfer: return "moving the data";
    case CopyStep::SourceShrank: return "the source shrank during the copy";
    case CopyStep::Flush: return "flushing the destination";
    case CopyStep::CloseDestination: return "closing the destination";
    }
    return "?";
}

}  // namespace measure

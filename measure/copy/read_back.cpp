#include "measure/copy/read_back.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/unique_fd.h"
#include "measure/course/course_recorder.h"

namespace measure {
namespace {

constexpr std::size_t kChunk = std::size_t(4) << 20;

// Reads up to `count` bytes at `offset`, also across short reads; -1 with errno on failure.
ssize_t readFully(int fd, char* into, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, into + done, count - done, offset + off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += std::size_t(got);
    }
    return ssize_t(done);
}

// The copy opened for reading (or -1 with errno), compared with the held source.
ReadBack compared(const Source& source, const UniqueFd& opened, dev_t device, ino_t inode, std::uint64_t bytes,
                  const CopyControl& control) {
    ReadBack result;
    if (!opened) {
        result.error = errno;
        return result;
    }
    const int copy = opened.get();
    struct stat status {};
    if (::fstat(copy, &status) != 0 || status.st_dev != device || status.st_ino != inode) {
        result.error = ::fstat(copy, &status) != 0 ? errno : ESTALE;  // not the copy any more
        return result;
    }
    // From the drive, not from the pages the copy left behind.
    ::posix_fadvise(copy, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<char> mine(kChunk + 1), theirs(kChunk);
    // How far the comparison got, for a front end that shows it as it does a copy's.
    if (control.recorder) control.recorder->reset();
    const auto report = [&](std::uint64_t done) {
        if (control.recorder) control.recorder->record(done, bytes, CourseRecorder::Clock::now());
        if (control.progress) control.progress(done, bytes);
    };
    report(0);
    std::chrono::steady_clock::duration reading{};
    result.read = true;
    result.equal = true;
    for (std::uint64_t at = 0;; at += kChunk) {
        if (control.stop.stop_requested()) {
            result.read = result.equal = false;
            result.stopped = true;
            break;
        }
        const std::size_t left = std::size_t(std::min<std::uint64_t>(kChunk, bytes - at));
        // At the end, one byte more of the copy than is left to compare: a copy longer than what
        // was moved differs there.
        const bool end = at + left == bytes;
        const auto before = std::chrono::steady_clock::now();
        const ssize_t got = readFully(copy, mine.data(), left + (end ? 1 : 0), off_t(at));
        reading += std::chrono::steady_clock::now() - before;
        const ssize_t expected = readFully(source.fd(), theirs.data(), left, off_t(at));
        if (got < 0 || expected < 0) {
            result.read = false;
            result.equal = false;
            result.error = errno;
            break;
        }
        result.bytes += std::uint64_t(std::min<ssize_t>(got, ssize_t(left)));
        const std::size_t common = std::size_t(std::min(got, expected));
        const auto differs = std::mismatch(mine.begin(), mine.begin() + std::ptrdiff_t(common), theirs.begin());
        if (differs.first != mine.begin() + std::ptrdiff_t(common) || got != expected) {
            result.equal = false;
            result.firstDifference = at + std::uint64_t(differs.first - mine.begin());
            break;
        }
        report(result.bytes);
        if (end) break;
    }
    result.seconds = std::chrono::duration<double>(reading).count();
    return result;
}

}  // namespace

ReadBack readBack(const Source& source, const Destination& destination, dev_t device, ino_t inode, std::uint64_t bytes,
                  const CopyControl& control) {
    const UniqueFd opened(::openat(destination.folder(), destination.name().c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return compared(source, opened, device, inode, bytes, control);
}

ReadBack readBack(const Source& source, const UniqueFd& copy, dev_t device, ino_t inode, std::uint64_t bytes,
                  const CopyControl& control) {
    return compared(source, copy, device, inode, bytes, control);
}

ReadBack readBack(const Source& source, const DiscardedCopy& copy, std::uint64_t bytes, const CopyControl& control) {
    const UniqueFd opened(copy.openForReading());
    return compared(source, opened, copy.device(), copy.inode(), bytes, control);
}

}  // namespace measure

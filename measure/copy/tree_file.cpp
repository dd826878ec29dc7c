#include "measure/copy/tree_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/holes.h"
#include "measure/copy/tree_walk.h"

namespace measure {
namespace {

// The most one call moves, as for one file: a stop is seen within it.
constexpr std::size_t kPiece = std::size_t(1) << 20;

// Why an entry listed as a file is not one now: it was swapped meanwhile, and is never followed.
int notAFile(mode_t mode) { return S_ISDIR(mode) ? EISDIR : S_ISLNK(mode) ? ELOOP : ENXIO; }

// Whether the open file is no longer as it was when opened: written (or grown) meanwhile.
bool changedSince(int fd, const struct stat& opened) {
    struct stat now {};
    return ::fstat(fd, &now) == 0 && (now.st_size != opened.st_size || now.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
                                      now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec);
}

}  // namespace

FileMover::FileMover(TreeWork& work) : work_(work) {
    // One call per small file: sendfile moves it whole, where splice needs two and a pipe.
    if (work.job == TreeJob::ReadAlone) nowhere_.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
}

char* FileMover::buffer() {
    if (!buffer_) buffer_.reset(new char[kPiece]);
    return buffer_.get();
}

void FileMover::handle(const FileJob& job) {
    if (work_.ended()) return;
    const TreeFolder& folder = *job.folder;
    const std::string path = joinedPath(folder.path, job.name);
    const UniqueFd in(openFileAt(folder.source.get(), job.name.c_str()));
    // A link swapped in for the file is refused by O_NOFOLLOW: the listing's file is gone.
    if (!in) return work_.fail(errno == ELOOP ? CopyStep::ReadFolder : CopyStep::OpenSource, errno, path);
    struct stat status {};
    if (::fstat(in.get(), &status) != 0) return work_.fail(CopyStep::OpenSource, errno, path);
    if (!S_ISREG(status.st_mode)) return work_.fail(CopyStep::ReadFolder, notAFile(status.st_mode), path);
    const auto size = std::uint64_t(status.st_size);

    UniqueFd out;
    if (work_.job == TreeJob::ReadAlone) {
        if (!copyData(in.get(), nowhere_.get(), size, path)) return;
    } else {
        // The hidden tree is this run's own: anything already at the name was put there.
        const mode_t mode = work_.job == TreeJob::Copy ? (status.st_mode & 0777) : 0600;
        out.reset(::openat(folder.copy.get(), job.name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
        if (!out) return work_.fail(CopyStep::CreateDestination, errno, path);
        // Holes as a single file's are counted, looked for only where the file's blocks fall short
        // of its size: no call more for a file without any.
        if (work_.job == TreeJob::Copy && std::uint64_t(status.st_blocks) * 512 < size)
            work_.holes.fetch_add(holeBytes(in.get(), size), std::memory_order_relaxed);
        if (work_.job == TreeJob::Copy ? !copyData(in.get(), out.get(), size, path) : !writeData(out.get(), size, path))
            return;
        if (work_.job == TreeJob::Copy) {
            // The copy holds the file as it was opened, which its read-back is compared over.
            if (changedSince(in.get(), status)) work_.changed.fetch_add(1, std::memory_order_relaxed);
            const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
            ::futimens(out.get(), times);
        }
        if (out.close() != 0) return work_.fail(CopyStep::CloseDestination, errno, path);
    }
    work_.files.fetch_add(1, std::memory_order_relaxed);
    work_.bytes.fetch_add(size, std::memory_order_relaxed);
    if (status.st_nlink > 1) work_.hardLinked.fetch_add(1, std::memory_order_relaxed);
    work_.progress.fileDone();
    work_.calls.treeFileDone(path);
}

bool FileMover::copyData(int in, int out, std::uint64_t size, const std::string& path) {
    std::uint64_t done = 0;
    while (done < size) {
        if (work_.control.stop.stop_requested()) return false;  // said as a stop by the work
        const std::size_t wanted = std::size_t(std::min<std::uint64_t>(kPiece, size - done));
        const Piece moved = method_ == CopyMethod::Sendfile
                                ? sendfileOnce(work_.calls, in, out, wanted)
                                : readThenWrite(work_.calls, buffer(), kPiece, in, out, wanted);
        done += moved.bytes;
        work_.progress.moved(moved.bytes);
        switch (moved.end) {
        case Piece::End::Moved:
        case Piece::End::Interrupted: break;
        case Piece::End::Nothing:
            // As for one file: only a read that finds nothing means the file really ended early.
            if (method_ == CopyMethod::ReadWrite) {
                work_.fail(CopyStep::SourceShrank, 0, path);
                return false;
            }
            if (!fallBack(in, done, 0, path)) return false;
            break;
        case Piece::End::Refused:
            if (done == 0 && method_ == CopyMethod::Sendfile) {
                if (!fallBack(in, done, moved.error, path)) return false;
                break;
            }
            [[fallthrough]];
        case Piece::End::Failed: work_.fail(CopyStep::Transfer, moved.error, path); return false;
        }
    }
    work_.used(method_);
    return true;
}

// Sendfile refused (or answering nothing for data): this thread reads and writes from now on.
bool FileMover::fallBack(int in, std::uint64_t done, int error, const std::string& path) {
    work_.fellBack({method_, error});
    method_ = CopyMethod::ReadWrite;
    if (::lseek(in, off_t(done), SEEK_SET) < 0) {
        work_.fail(CopyStep::Transfer, errno, path);
        return false;
    }
    return true;
}

bool FileMover::writeData(int out, std::uint64_t size, const std::string& path) {
    std::uint64_t done = 0;
    while (done < size) {
        if (work_.control.stop.stop_requested()) return false;
        std::size_t wanted = std::size_t(std::min<std::uint64_t>(kPiece, size - done));
        {
            // Stamped per call: taken out of the shared buffer in turn, written by each thread.
            const std::lock_guard turn(work_.dataTurn);
            std::memcpy(buffer(), work_.data->at(done, wanted), wanted);
        }
        const ssize_t put = work_.calls.write(out, buffer(), wanted);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            work_.fail(CopyStep::Transfer, put < 0 ? errno : EIO, path);
            return false;
        }
        done += std::uint64_t(put);
        work_.progress.moved(std::uint64_t(put));
    }
    work_.used(CopyMethod::ReadWrite);
    return true;
}

}  // namespace measure

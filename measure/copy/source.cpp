#include "measure/copy/source.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/destination.h"

namespace measure {

Source::Source(const std::string& path) : path_(path) {
    if (namesNothing(path)) {
        error_ = ENOENT;
        return;
    }
    fd_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd_) error_ = errno;
}

Source::Source(std::string path, int fd, int error) : path_(std::move(path)), fd_(fd), error_(fd < 0 ? error : 0) {}

bool Source::regular() const {
    struct stat status {};
    return fd_ && ::fstat(fd_.get(), &status) == 0 && S_ISREG(status.st_mode);
}

bool Source::folder() const {
    struct stat status {};
    return fd_ && ::fstat(fd_.get(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::uint64_t Source::size() const {
    struct stat status {};
    return fd_ && ::fstat(fd_.get(), &status) == 0 && status.st_size > 0 ? std::uint64_t(status.st_size) : 0;
}

dev_t Source::device() const {
    struct stat status {};
    return fd_ && ::fstat(fd_.get(), &status) == 0 ? status.st_dev : 0;
}

ino_t Source::inode() const {
    struct stat status {};
    return fd_ && ::fstat(fd_.get(), &status) == 0 ? status.st_ino : 0;
}

bool Source::lostItsLastName() const {
    if (!fd_) return false;
    // FUSE and network file systems keep a file's attributes for a while; AT_STATX_FORCE_SYNC
    // asks their server. One that looks files up by name (bindfs) answers ENOENT once the name
    // has gone, though the open file still reads.
    struct statx status {};
    if (::statx(fd_.get(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_NLINK, &status) != 0)
        return errno == ENOENT || errno == ESTALE;
    return (status.stx_mask & STATX_NLINK) && status.stx_nlink == 0;
}

}  // namespace measure

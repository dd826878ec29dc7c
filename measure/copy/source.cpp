#include "measure/copy/source.h"

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/destination.h"
#include "measure/copy/path_walk.h"

namespace measure {
namespace {

// The source's last entry, walked to; else the errno of why not, and the link refused where
// that is why.
struct Reached {
    std::optional<WalkedName> entry{};
    int error = 0;
    std::string refusedLink{};
};

Reached reached(const std::string& path) {
    if (namesNothing(path)) return {.error = ENOENT};
    auto walked = walkToName(path, TrustedLinks::AlsoInStickyFolders);
    if (auto* entry = std::get_if<WalkedName>(&walked)) return {.entry = std::move(*entry)};
    const WalkRefusal& refused = std::get<WalkRefusal>(walked);
    if (refusedALink(refused)) return {.error = EPERM, .refusedLink = refused.path};
    return {.error = refused.why == WalkRefusal::Why::System ? refused.error : ENOTDIR};
}

// A name typed with a '/' after it is a folder's: anything else there is not found, as the
// kernel says of it.
bool namesAFolder(const std::string& path) { return path.ends_with('/'); }

}  // namespace

SourceLookup lookUpSource(const std::string& path) {
    const Reached found = reached(path);
    if (!found.entry) return {.refusedLink = found.refusedLink};
    struct stat status {};
    const WalkedName& at = *found.entry;
    if (::fstatat(at.folder.handle.get(), at.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (namesAFolder(path)) return {.copyable = S_ISDIR(status.st_mode)};
    return {.copyable = S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)};
}

Source::Source(const std::string& path) : path_(path) {
    Reached found = reached(path);
    if (!found.entry) {
        error_ = found.error;
        refusedLink_ = std::move(found.refusedLink);
        return;
    }
    // The walk left no link at the name: one put there since is not followed either.
    const WalkedName& at = *found.entry;
    fd_.reset(
        ::openat(at.folder.handle.get(), at.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd_) {
        error_ = errno;
    } else if (namesAFolder(path) && !folder()) {
        fd_.reset();
        error_ = ENOTDIR;
    }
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

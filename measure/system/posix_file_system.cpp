#include "measure/system/posix_file_system.h"

#include "measure/system/file_system_kind.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/side_alone.h"
#include "measure/copy/unique_fd.h"

namespace measure {
namespace {

bool lookUp(const std::string& path, struct stat& status) {
    return !namesNothing(path) && ::lstat(path.c_str(), &status) == 0;
}
bool follow(const std::string& path, struct stat& status) {
    return !namesNothing(path) && ::stat(path.c_str(), &status) == 0;
}

}  // namespace

SizeLookup PosixFileSystem::lookUpSize(const std::string& path) {
    struct stat entry {};
    if (!lookUp(path, entry)) return {SizeLookup::Outcome::NotFound, 0};
    struct stat target = entry;
    // A link is found as itself, but its size is that of the file it leads to; a dangling link
    // has no size to take.
    if (S_ISLNK(entry.st_mode) && !follow(path, target)) return {SizeLookup::Outcome::SizeUnavailable, 0};
    if (S_ISDIR(target.st_mode)) return {SizeLookup::Outcome::Found, 0, true};  // its size is its files'
    return {SizeLookup::Outcome::Found, std::uint64_t(target.st_size)};
}

SourceLookup PosixFileSystem::lookUpSource(const std::string& path) { return measure::lookUpSource(path); }

Source PosixFileSystem::openSource(const std::string& path) { return Source(path); }

// Through the destination's folder: a path too long for one call still finds its file, which
// must not pass for another and be deleted as the destination.
//
// Across two mounts of which one shows the other's files (an NFS or SMB share of a folder of this
// machine, sshfs, bindfs), one file has two device numbers but keeps its inode number, size and
// modification time: the server reports them as they are. Deleting one name would take the
// other's file, and over NFS its data with it (the server forgets a file once its last name is
// gone, and the held source reads ESTALE), so that is taken for the same file too. Two different
// files that share all three are not met in practice.
bool PosixFileSystem::isSameFile(const Source& source, const Destination& destination) {
    struct stat a {
    }, b{};
    if (source.fd() < 0 || ::fstat(source.fd(), &a) != 0 || destination.folder() < 0 ||
        ::fstatat(destination.folder(), destination.name().c_str(), &b, 0) != 0)
        return false;
    if (a.st_dev == b.st_dev) return a.st_ino == b.st_ino;
    if (a.st_ino != b.st_ino) return false;
    // FUSE and network clients keep attributes for a while: each end's are asked of its server.
    struct statx x {
    }, y{};
    constexpr unsigned kWanted = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME;
    if (::statx(source.fd(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, kWanted, &x) != 0 ||
        ::statx(destination.folder(), destination.name().c_str(), AT_STATX_FORCE_SYNC, kWanted, &y) != 0)
        return false;
    if (x.stx_ino != y.stx_ino || x.stx_size != y.stx_size || x.stx_mtime.tv_sec != y.stx_mtime.tv_sec ||
        x.stx_mtime.tv_nsec != y.stx_mtime.tv_nsec || (x.stx_mode & S_IFMT) != (y.stx_mode & S_IFMT))
        return false;
    const UniqueFd named(::openat(destination.folder(), destination.name().c_str(), O_PATH | O_CLOEXEC));
    const std::optional<unsigned long> from = magicOf(source.fd()), to = magicOf(named.get());
    return (from && showsFilesOfAnotherMount(*from)) || (to && showsFilesOfAnotherMount(*to));
}

DestinationEntry PosixFileSystem::lookUpDestination(const Destination& destination) { return destination.entry(); }

bool PosixFileSystem::deleteDestination(const Destination& destination) { return destination.remove(); }

void PosixFileSystem::dropCachedPages(const Source& source) { measure::dropCachedPages(source); }

CopyResult PosixFileSystem::copyFile(const Source& source, const Destination& destination, const CopyControl& control) {
    return measure::copyFile(source, destination, control);
}

CopyResult PosixFileSystem::copyDiscarded(const Source& source, const Destination& destination,
                                          const CopyControl& control, std::shared_ptr<const DiscardedCopy>& kept) {
    return measure::copyDiscarded(source, destination, kept, control);
}

CopyResult PosixFileSystem::readAlone(const Source& source, const CopyControl& control) {
    return measure::readAlone(source, control);
}

CopyResult PosixFileSystem::writeAlone(const Destination& destination, std::uint64_t bytes, IncompressibleData& data,
                                       const CopyControl& control) {
    return measure::writeAlone(destination, bytes, data, control);
}

void FileSystem::settle(const Destination& destination) {
    // syncfs wants a descriptor that is open on the file system, which an O_PATH handle is not.
    const int folder = ::openat(destination.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::syncfs(folder);
    ::close(folder);
}

std::optional<SpaceOnDrive> FileSystem::spaceAt(const Destination& destination) {
    return spaceOf(destination.folder());
}

std::optional<SpaceOnDrive> spaceOf(int fd) {
    struct statvfs status {};
    if (fd < 0 || ::fstatvfs(fd, &status) != 0) return std::nullopt;
    return SpaceOnDrive{.blockSize = status.f_frsize,
                        .totalBlocks = status.f_blocks,
                        .freeBlocks = status.f_bavail,
                        .totalEntries = status.f_files,
                        .freeEntries = status.f_favail};
}

}  // namespace measure

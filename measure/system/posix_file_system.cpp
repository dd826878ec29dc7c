#include "measure/system/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/side_alone.h"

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

bool PosixFileSystem::isCopyableSource(const std::string& path) {
    struct stat target {};
    return follow(path, target) && (S_ISREG(target.st_mode) || S_ISDIR(target.st_mode));
}

Source PosixFileSystem::openSource(const std::string& path) { return Source(path); }

// Through the destination's folder: a path too long for one call still finds its file, which
// must not pass for another and be deleted as the destination.
bool PosixFileSystem::isSameFile(const Source& source, const Destination& destination) {
    struct stat a {}, b {};
    return source.fd() >= 0 && ::fstat(source.fd(), &a) == 0 && destination.folder() >= 0 &&
           ::fstatat(destination.folder(), destination.name().c_str(), &b, 0) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

DestinationEntry PosixFileSystem::lookUpDestination(const Destination& destination) { return destination.entry(); }

bool PosixFileSystem::deleteDestination(const Destination& destination) { return destination.remove(); }

void PosixFileSystem::dropCachedPages(const Source& source) { measure::dropCachedPages(source); }

CopyResult PosixFileSystem::copyFile(const Source& source, const Destination& destination,
                                     const CopyControl& control) {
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

}  // namespace measure

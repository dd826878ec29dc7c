#include "measure/copy/destination.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace measure {

bool namesNothing(const std::string& path) { return path.find_first_not_of(" \t") == std::string::npos; }

Destination::Destination(const std::string& path) : path_(path) { nameInParent(path); }

Destination::Destination(const std::string& path, const std::string& sourcePath) : path_(path) {
    if (!namesNothing(path)) {
        UniqueFd folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder) {
            name_ = sourcePath.substr(sourcePath.rfind('/') + 1);
            if (name_.empty()) {  // the source names no file either: nothing to call the copy
                error_ = EISDIR;
                return;
            }
            path_ = path.back() == '/' ? path + name_ : path + '/' + name_;
            folder_ = std::move(folder);
            return;
        }
    }
    nameInParent(path);
}

void Destination::nameInParent(const std::string& path) {
    if (namesNothing(path)) {
        error_ = ENOENT;
        return;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name_.empty()) {  // "folder/": no file named
        error_ = EISDIR;
        return;
    }
    folder_.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_) error_ = errno;
}

DestinationEntry Destination::entry() const {
    if (!folder_) return DestinationEntry::Unreachable;
    struct stat status {};
    if (::fstatat(folder_.get(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? DestinationEntry::Nothing : DestinationEntry::Unreachable;
    if (S_ISREG(status.st_mode)) return DestinationEntry::File;
    if (S_ISDIR(status.st_mode)) return DestinationEntry::Folder;
    if (S_ISLNK(status.st_mode)) {
        struct stat target {};
        const bool toFolder = ::fstatat(folder_.get(), name_.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
        return toFolder ? DestinationEntry::Folder : DestinationEntry::Link;
    }
    return DestinationEntry::Special;
}

bool Destination::remove() const {
    switch (entry()) {
    case DestinationEntry::Nothing:
        return true;
    case DestinationEntry::File:
    case DestinationEntry::Link:
        // Someone may have taken the name away meanwhile: then nothing is in the way.
        return ::unlinkat(folder_.get(), name_.c_str(), 0) == 0 || errno == ENOENT;
    default:
        return false;
    }
}

bool removeNameIfItIs(int folder, const std::string& name, dev_t device, ino_t inode) {
    struct stat status {};
    if (folder < 0 || name.empty() || ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (status.st_dev != device || status.st_ino != inode) return false;
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

bool Destination::removeNameIfItIs(const std::string& name, dev_t device, ino_t inode) const {
    return measure::removeNameIfItIs(folder_.get(), name, device, inode);
}

}  // namespace measure

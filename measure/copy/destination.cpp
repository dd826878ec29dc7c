#include "measure/copy/destination.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace measure {

bool namesNothing(const std::string& path) { return path.find_first_not_of(" \t") == std::string::npos; }

Destination::Destination(const std::string& path) : path_(path) { nameInParent(path); }

namespace {

bool rootOrUs(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// The folder `path` names, where it names one. The folders on the way are followed as for any
// destination; its own name is followed as a link only where no one but root and this user could
// have put that link there or swap it (a link of theirs in a folder of theirs that others cannot
// write, or one whose sticky bit keeps others from it, as /tmp's): a neighbour's link to a folder of
// their choosing is the copy's name itself, refused as a folder at the name is.
UniqueFd typedFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const UniqueFd held(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat entry {}, folder {};
    if (!held || ::fstatat(held.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return UniqueFd();
    int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (S_ISLNK(entry.st_mode)) {
        const bool others = ::fstat(held.get(), &folder) != 0 || !rootOrUs(folder.st_uid) ||
                            ((folder.st_mode & (S_IWGRP | S_IWOTH)) && !(folder.st_mode & S_ISVTX));
        if (!rootOrUs(entry.st_uid) || others) return UniqueFd();
        flags &= ~O_NOFOLLOW;
    }
    return UniqueFd(::openat(held.get(), name.c_str(), flags));
}

}  // namespace

Destination::Destination(const std::string& path, const std::string& sourcePath) : path_(path) {
    if (!namesNothing(path)) {
        UniqueFd folder = typedFolder(path);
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

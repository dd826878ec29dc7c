// Removing a tree by handles: each folder opened from its parent's handle without following a
// link, emptied from its own entries, then removed from its parent; a folder on another mount is
// never entered and stays, and so do its parents.
#include "measure/copy/tree_remove.h"

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/pending_file.h"
#include "measure/copy/tree_copy.h"
#include "measure/copy/tree_walk.h"

namespace measure {
namespace {

// Empties the open folder; false where anything was left.
bool emptyFolder(int folder, std::uint64_t mount, bool madeHere) {
    if (madeHere) ::fchmod(folder, 0700);
    std::vector<FolderEntry> entries;
    if (!listFolder(folder, entries)) return false;
    bool whole = true;
    for (const FolderEntry& entry : entries) {
        const char* name = entry.name.c_str();
        // A plain unlink first: it never follows anything, and a folder refuses it.
        if (::unlinkat(folder, name, 0) == 0) continue;
        if (errno == ENOENT) continue;
        if (errno != EISDIR && errno != EPERM) {
            whole = false;
            continue;
        }
        const UniqueFd below(openFolderAt(folder, name));
        if (!below) {
            // Swapped for a file or link since: that goes as a name.
            if ((errno == ENOTDIR || errno == ELOOP) && ::unlinkat(folder, name, 0) == 0) continue;
            whole = false;
            continue;
        }
        if (mountIdOf(below.get()) != mount || !emptyFolder(below.get(), mount, madeHere) ||
            ::unlinkat(folder, name, AT_REMOVEDIR) != 0)
            whole = false;
    }
    return whole;
}

bool removeAt(int folder, const std::string& name, dev_t device, ino_t inode, bool madeHere) {
    if (folder < 0 || name.empty()) return false;
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (status.st_dev != device || status.st_ino != inode) return false;
    if (!S_ISDIR(status.st_mode)) return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
    const UniqueFd top(openFolderAt(folder, name.c_str()));
    if (!top) return false;
    // The handle itself, not the name looked at before: a folder mounted over meanwhile is not it.
    if (::fstat(top.get(), &status) != 0 || status.st_dev != device || status.st_ino != inode) return false;
    if (!emptyFolder(top.get(), mountIdOf(top.get()), madeHere)) return false;
    return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

bool removeTree(int folder, const std::string& name, dev_t device, ino_t inode) {
    try {
        return removeAt(folder, name, device, inode, false);
    } catch (...) {
        return false;
    }
}

bool removeOwnTree(int folder, const std::string& name, dev_t device, ino_t inode) {
    try {
        return removeAt(folder, name, device, inode, true);
    } catch (...) {
        return false;
    }
}

bool HiddenTree::make(int folder) {
    folder_ = folder;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = hiddenTemporaryName();
        if (::mkdirat(folder, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        name_ = std::move(name);
        held_.hold(name_);
        fd_.reset(openFolderAt(folder, name_.c_str()));
        struct stat status {};
        if (!fd_ || ::fstat(fd_.get(), &status) != 0) {
            const int error = errno;
            ::unlinkat(folder, name_.c_str(), AT_REMOVEDIR);  // empty: it goes only as a folder
            name_.clear();
            errno = error;
            return false;
        }
        device_ = status.st_dev;
        inode_ = status.st_ino;
        return true;
    }
    errno = EEXIST;
    return false;
}

HiddenTree::~HiddenTree() {
    if (!name_.empty()) removeOwnTree(folder_, name_, device_, inode_);
}

bool HiddenTree::stillThere() const {
    struct stat status {};
    return !name_.empty() && ::fstatat(folder_, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           status.st_dev == device_ && status.st_ino == inode_;
}

}  // namespace measure

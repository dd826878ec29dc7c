/*
 * Reads folders and opens what they hold relative to a handle already held, so renaming a folder
 * higher up cannot lead a walk elsewhere. A walk lists a folder, asks for an entry's kind where
 * the listing left it unknown, then opens the entry through its parent's handle. The functions
 * share no state, and the handles returned belong to the caller.
 */
#include "measure/copy/tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace measure {

// Opening "." instead of duplicating the handle gives the listing its own read position, so the
// same folder can be listed again from the start.
bool listFolder(int folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    // A handle of its own for the listing: the directory stream takes it over.
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return false;
    DIR* stream = ::fdopendir(own);
    if (!stream) {
        // Saved because close may overwrite the errno the caller is to see.
        const int error = errno;
        ::close(own);
        errno = error;
        return false;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before every call.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.push_back({entry->d_name, entry->d_ino, entry->d_type});
        errno = 0;
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0) {
        errno = error;
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.inode < b.inode; });
    return true;
}

int openFolderAt(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// O_NONBLOCK keeps a FIFO without a writer from blocking the open, and O_NOCTTY keeps a terminal
// from becoming the controlling one.
int openFileAt(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::uint64_t mountIdOf(int fd) {
    struct statx status {};
    // The empty path with AT_EMPTY_PATH asks about the handle itself; the mask is checked because
    // a kernel may succeed without filling in the mount id.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0 || !(status.stx_mask & STATX_MNT_ID)) return 0;
    return status.stx_mnt_id;
}

unsigned char kindAt(int parent, const char* name) {
    struct stat status {};
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISREG(status.st_mode)) return DT_REG;
    if (S_ISDIR(status.st_mode)) return DT_DIR;
    if (S_ISLNK(status.st_mode)) return DT_LNK;
    if (S_ISFIFO(status.st_mode)) return DT_FIFO;
    if (S_ISSOCK(status.st_mode)) return DT_SOCK;
    if (S_ISCHR(status.st_mode)) return DT_CHR;
    if (S_ISBLK(status.st_mode)) return DT_BLK;
    return DT_UNKNOWN;
}

mode_t currentUmask() {
    // umask() can only tell the mask by setting a new one, hence the read from /proc. The value is
    // octal: "0022" is read as 18.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return mode_t(mask);
    }
    return 022;
}

std::string joinedPath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + '/' + name;
}

}  // namespace measure

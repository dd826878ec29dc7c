#pragma once
// Whether a folder's file system makes unnamed files (O_TMPFILE): ext4 and tmpfs do; FUSE,
// network file systems and vfat do not.
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

inline bool holdsUnnamedFiles(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace testsupport

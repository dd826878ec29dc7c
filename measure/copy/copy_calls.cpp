/*
 * Hands a copy's calls to the kernel and the C library, leaving errno as the call set it, so a
 * caller has to read it straight after a failure. Descriptors opened here are close-on-exec. The
 * object holds no state of its own.
 */
#include "measure/copy/copy_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace measure {

int CopyCalls::openPipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC); }
// Null offsets make the kernel use and advance each file's own position, so successive calls
// continue through the file.
ssize_t CopyCalls::splice(int in, int out, std::size_t count) {
    return ::splice(in, nullptr, out, nullptr, count, SPLICE_F_MOVE);
}
ssize_t CopyCalls::sendfile(int out, int in, std::size_t count) { return ::sendfile(out, in, nullptr, count); }
ssize_t CopyCalls::read(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }
ssize_t CopyCalls::write(int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); }
int CopyCalls::syncFileRange(int fd, off_t offset, off_t count, unsigned flags) {
    return ::sync_file_range(fd, offset, count, flags);
}
void* CopyCalls::allocate(std::size_t bytes) { return std::malloc(bytes); }
// The file has no name and vanishes if closed before linkName gives it one; O_EXCL would forbid
// that later link.
int CopyCalls::openUnnamed(int folder, mode_t mode) {
    return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_NONBLOCK | O_CLOEXEC, mode);
}
int CopyCalls::fdatasync(int fd) { return ::fdatasync(fd); }
int CopyCalls::linkName(int fd, int folder, const char* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open file
    // itself.
    if (::linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    // Other errors, such as EEXIST for a taken name, are final.
    if (errno != ENOENT) return -1;
    // Without /proc mounted: straight from the descriptor, which needs CAP_DAC_READ_SEARCH.
    return ::linkat(fd, "", folder, name, AT_EMPTY_PATH);
}
int CopyCalls::renameNoReplace(int folder, const char* from, const char* to) {
    return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}

int CopyCalls::renameExchange(int folder, const char* from, const char* to) {
    return ::renameat2(folder, from, folder, to, RENAME_EXCHANGE);
}
int CopyCalls::syncFileSystem(int fd) { return ::syncfs(fd); }
void CopyCalls::treeFileDone(const std::string&) {}

CopyCalls& CopyCalls::real() {
    static CopyCalls calls;
    return calls;
}

}  // namespace measure

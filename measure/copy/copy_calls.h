#pragma once
// The system calls a copy makes, so that a test can make a single one refuse or fail.
#include <cerrno>
#include <cstddef>
#include <string>

#include <sys/types.h>

namespace measure {

class CopyCalls {
public:
    virtual ~CopyCalls() = default;
    virtual int openPipe(int ends[2]);                           // pipe2(2): ends[0] to read, ends[1] to write
    virtual ssize_t splice(int in, int out, std::size_t count);  // one of the two is the pipe
    virtual ssize_t sendfile(int out, int in, std::size_t count);
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    virtual int syncFileRange(int fd, off_t offset, off_t count, unsigned flags);
    virtual void* allocate(std::size_t bytes);         // nullptr when memory is short; freed with free()
    virtual int openUnnamed(int folder, mode_t mode);  // O_TMPFILE in the folder
    virtual int fdatasync(int fd);
    // Gives the open file `fd` the name in the folder, as a further link (linkat(2)).
    virtual int linkName(int fd, int folder, const char* name);
    // renameat2(2) with RENAME_NOREPLACE within the folder.
    virtual int renameNoReplace(int folder, const char* from, const char* to);
    // renameat2(2) with RENAME_EXCHANGE within the folder: a finished tree takes an old one's place.
    virtual int renameExchange(int folder, const char* from, const char* to);
    // syncfs(2): a tree's one flush.
    virtual int syncFileSystem(int fd);
    // A tree's file is complete (its path relative to the top folder); from the thread that copied
    // it. Nothing for the real calls: where a test steps in between files.
    virtual void treeFileDone(const std::string& path);

    static CopyCalls& real();
};

// openUnnamed's errno where the file system cannot make unnamed files (network and FUSE file
// systems, old kernels): a file under a hidden name is made instead.
inline bool refusedByUnnamed(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace measure

#pragma once
// Copying one file the way a transfer measurement needs it: every byte read from the source and
// written to the destination through this machine (never a clone, a shared extent or a copy the
// server makes for itself), the data on the destination's drive when the call returns, and
// nothing ever visible under the destination's name unless it is the complete copy.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

#include "measure/copy_control.h"
#include "measure/destination.h"
#include "measure/source.h"

namespace measure {

enum class CopyMethod {
    None,       // no data moved yet
    Splice,     // splice(2) through the copy's own pipe: the kernel moves the data, 1 MiB a call
    Sendfile,   // sendfile(2), where splice is refused or no pipe can be had
    ReadWrite,  // a read/write loop through a buffer, where sendfile is refused too
};

enum class CopyStep {
    None,
    OpenSource,
    SourceNotRegular,   // a FIFO, socket, device or directory would block or never end
    Allocate,           // no memory for the read/write buffer
    CreateDestination,  // includes: something is already at the name
    Transfer,
    SourceShrank,       // the source ended before the size it had when opened
    Flush,              // write-back or fdatasync: late write errors (disk full, I/O) show up here
    Name,               // giving the finished copy its name; something appeared there meanwhile
    CloseDestination,
    Stopped,            // asked to stop; the partial copy is gone
};

struct CopyResult {
    bool copied = false;
    CopyMethod method = CopyMethod::None;  // the method that moved the data
    bool windowed = false;                 // handed to the drive window by window (sync_file_range)
    bool fellBack = false;                 // a method or the windowing was refused and another used
    int fallbackError = 0;                 // what the refused call said; 0 when it answered 0 bytes
    bool unnamed = false;                  // made as an unnamed file (O_TMPFILE) and named when done
    bool temporaryName = false;            // made under a hidden temporary name and renamed when done
    CopyStep failedStep = CopyStep::None;
    int error = 0;                         // errno of the failed step, 0 where there is none
    std::uint64_t bytes = 0;               // bytes written to the destination
    std::uint64_t onDrive = 0;             // of those, the bytes whose write-back has finished
    dev_t device = 0;                      // the file the copy made (while it exists)
    ino_t inode = 0;
};

// The system calls the copy makes, so that a test can make a single one refuse or fail.
class CopyCalls {
public:
    virtual ~CopyCalls() = default;
    virtual int openPipe(int ends[2]);  // pipe2(2): ends[0] to read, ends[1] to write
    virtual ssize_t splice(int in, int out, std::size_t count);  // one of the two is the pipe
    virtual ssize_t sendfile(int out, int in, std::size_t count);
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    virtual int syncFileRange(int fd, off_t offset, off_t count, unsigned flags);
    virtual void* allocate(std::size_t bytes);  // nullptr when memory is short; freed with free()
    virtual int openUnnamed(int folder, mode_t mode);  // O_TMPFILE in the folder
    virtual int fdatasync(int fd);
    // Gives the open file `fd` the name in the folder, as a further link (linkat(2)).
    virtual int linkName(int fd, int folder, const char* name);
    // renameat2(2) with RENAME_NOREPLACE within the folder.
    virtual int renameNoReplace(int folder, const char* from, const char* to);

    static CopyCalls& real();
};

struct CopyOptions {
    CopyMethod firstMethod = CopyMethod::Splice;
    // The most data handed to the drive at a time; the previous window is waited for and
    // dropped from the cache while the next one fills, so little stays dirty or cached. Windows
    // start at 1 MiB and grow to this while the drive keeps up.
    std::size_t window = std::size_t(8) << 20;
    // The most one call moves: small enough that a stop request is seen soon on a slow drive. The
    // pipe for splice is made this large where the system allows it.
    std::size_t piece = std::size_t(1) << 20;
    CopyCalls* calls = nullptr;  // the real system calls when null
};

inline constexpr std::size_t kReadWriteBuffer = std::size_t(4) << 20;

// The hidden name a copy is made under where the destination's folder cannot hold unnamed files
// (FUSE and network file systems): this prefix and a random suffix, in the same folder.
inline constexpr const char* kTemporaryNamePrefix = ".transfer-speed-";

// Copies the held source, from its start, to the destination's name, where nothing may be yet.
// The copy moves the size the source has as it starts. It is made unnamed in the destination's
// folder (or, where the file system cannot, created exclusively under a hidden temporary name
// there) with the source's permission bits less the umask and its modification time, flushed to
// the drive, and only then named; a stop requested before the naming discards it. On any
// failure, a stop or an exception, no file the copy made is left behind, and nothing that was at
// the name is touched.
CopyResult copyFile(const Source& source, const Destination& destination, const CopyControl& control = {},
                    const CopyOptions& options = {});
// The same for the file at a path, opened for this copy alone.
CopyResult copyFile(const std::string& source, const Destination& destination, const CopyControl& control = {},
                    const CopyOptions& options = {});

// Makes the next read of a regular file come from its drive: writes back its dirty pages (a
// file written a moment ago has some), then drops its cached pages. Anything else is left alone.
void dropCachedPages(const Source& source);
void dropCachedPages(const std::string& path);

const char* describe(CopyMethod method);
// A short code for scripts: "open_source", "flush", "name", ...
const char* describe(CopyStep step);

}  // namespace measure

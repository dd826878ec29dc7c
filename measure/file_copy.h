#pragma once
// Copying one file the way a transfer measurement needs it: the data on the destination's
// device when the call returns, and nothing half-written left behind on failure.
#include <cstdint>
#include <string>

namespace measure {

enum class CopyMethod {
    None,           // no data moved yet
    CopyFileRange,  // copy_file_range(2): the kernel moves the data
    Sendfile,       // sendfile(2): kernel-side, where copy_file_range is refused
    ReadWrite,      // a read/write loop, where both are refused
};

enum class CopyStep {
    None,
    OpenSource,
    SourceNotRegular,  // a FIFO, socket, device or directory would block or never end
    CreateDestination,
    Transfer,
    SourceShrank,      // the source ended before the size it had when opened
    Flush,             // fdatasync: late write errors (disk full, I/O) show up here
    CloseDestination,
};

struct CopyResult {
    bool copied = false;
    CopyMethod method = CopyMethod::None;  // the method that moved the data
    bool fellBack = false;                 // copy_file_range was refused and another method used
    CopyStep failedStep = CopyStep::None;
    int error = 0;                         // errno of the failed step, 0 where there is none
    std::uint64_t bytes = 0;               // bytes written to the destination
};

// Creates `destination` (replacing a file there) with the source's permission bits, less the
// umask, and its modification time, and returns once the data is flushed to the device.
// `firstMethod` is where the copy starts; later methods are tried only when it is refused.
CopyResult copyFile(const std::string& source, const std::string& destination,
                    CopyMethod firstMethod = CopyMethod::CopyFileRange);

// Drops the clean cached pages of a regular file; anything else is left alone.
void dropCachedPages(const std::string& path);

const char* describe(CopyMethod method);
const char* describe(CopyStep step);

}  // namespace measure

#pragma once
// The file and clock operations the measurement logic needs. PosixFileSystem and SteadyClock are
// the real ones; tests substitute their own to force failures that real files cannot show.
#include <cstdint>
#include <string>

#include "measure/file_copy.h"

namespace measure {

struct SizeLookup {
    enum class Outcome { Found, NotFound, SizeUnavailable };
    Outcome outcome = Outcome::NotFound;
    std::uint64_t bytes = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The entry named by the path itself (a link as itself), with the size of what it leads to.
    virtual SizeLookup lookUpSize(const std::string& path) = 0;
    // An entry that is not a directory (nor a link to one); a dangling link counts.
    virtual bool isExistingFile(const std::string& path) = 0;
    // A file that can be copied: after following links, a regular file.
    virtual bool isCopyableSource(const std::string& path) = 0;
    // Both paths lead to one existing file (same device and inode).
    virtual bool isSameFile(const std::string& first, const std::string& second) = 0;
    // Makes the file writable for its owner, so that nothing about it stands in the way of deletion.
    virtual void clearAttributes(const std::string& path) = 0;
    // Removes the entry itself (a link, never its target).
    virtual bool deleteFile(const std::string& path) = 0;
    // Forgets the file's cached pages, so that the next read comes from its device.
    virtual void dropCachedPages(const std::string& path) = 0;
    // Copies to a new file, flushed to its device; a failed copy leaves no destination behind.
    virtual CopyResult copyFile(const std::string& source, const std::string& destination) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // A reading in days, as a double with the time of day as fraction; only differences count.
    virtual double nowDays() = 0;
};

}  // namespace measure

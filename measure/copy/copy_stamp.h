#pragma once
// What tells a finished copy apart from a file made later at the same device and inode: the
// numbers come back once the copy is deleted (the file system hands the inode to a new file) or
// its file system is mounted again (a fresh tmpfs numbers its files from the start, and gets the
// same anonymous device). A new file cannot have been born when the copy was, and rarely has its
// exact modification time.
#include <cstdint>
#include <optional>

struct statx;

namespace measure {

struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const FileTime&, const FileTime&) = default;
};

struct CopyStamp {
    std::optional<FileTime> birth{};  // where the file system keeps one (ext4, XFS, btrfs, tmpfs)
    FileTime modified{};
    friend bool operator==(const CopyStamp&, const CopyStamp&) = default;
};

// As statx tells it, asked for STATX_MTIME and STATX_BTIME.
CopyStamp stampOf(const struct statx& status);
// The file open at `fd`, asked of its handle; none where statx fails.
std::optional<CopyStamp> stampOf(int fd);
// Whether a file stamped `now` can be the copy stamped `kept`: the same modification time, and
// the same birth where the copy had one (a file system that gave it then gives it again).
bool sameFile(const CopyStamp& kept, const CopyStamp& now);

}  // namespace measure

#include "measure/copy/copy_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace measure {
namespace {

FileTime timeOf(const struct statx_timestamp& time) { return {.seconds = time.tv_sec, .nanoseconds = time.tv_nsec}; }

}  // namespace

CopyStamp stampOf(const struct statx& status) {
    CopyStamp stamp{.modified = timeOf(status.stx_mtime)};
    if (status.stx_mask & STATX_BTIME) stamp.birth = timeOf(status.stx_btime);
    return stamp;
}

std::optional<CopyStamp> stampOf(int fd) {
    // From the server on a network file system: the times as it keeps them (SMB in 100 ns, FAT in
    // 2 s), which is how they are read later.
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_MTIME | STATX_BTIME, &status) != 0 ||
        !(status.stx_mask & STATX_MTIME))
        return std::nullopt;
    return stampOf(status);
}

bool sameFile(const CopyStamp& kept, const CopyStamp& now) {
    return now.modified == kept.modified && (!kept.birth || now.birth == kept.birth);
}

}  // namespace measure

// Looking at a tree without copying it: what it holds, its files' cached pages dropped, and
// whether a destination lies inside it. All by handles, one folder's entries at a time.
#include <cerrno>
#include <functional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/tree_copy.h"
#include "measure/copy/tree_walk.h"

namespace measure {
namespace {

// Calls `file` with each regular file's open handle and status, counting the rest; false with
// errno and `failedPath` where a folder cannot be read, or on a stop.
class SurveyWalk {
public:
    SurveyWalk(TreeCounts& counts, const std::stop_token& stop, std::function<void(int, const struct stat&)> file)
        : counts_(counts), stop_(stop), file_(std::move(file)) {}

    bool walk(int top) {
        mount_ = mountIdOf(top);
        counts_.folders += 1;
        return folder(top, {});
    }

    std::string failedPath;
    int error = 0;
    bool stopped = false;

private:
    bool folder(int fd, const std::string& path) {
        std::vector<FolderEntry> entries;
        if (!listFolder(fd, entries)) return fail(errno, path);
        for (const FolderEntry& entry : entries) {
            if (stop_.stop_requested()) {
                stopped = true;
                return false;
            }
            const unsigned char kind = entry.type == DT_UNKNOWN ? kindAt(fd, entry.name.c_str()) : entry.type;
            const std::string below = joinedPath(path, entry.name);
            if (kind == DT_REG) {
                const UniqueFd file(openFileAt(fd, entry.name.c_str()));
                struct stat status {};
                if (!file || ::fstat(file.get(), &status) != 0) return fail(errno, below);
                if (!S_ISREG(status.st_mode)) continue;  // swapped meanwhile: the copy will say
                counts_.files += 1;
                counts_.bytes += std::uint64_t(status.st_size);
                if (status.st_nlink > 1) counts_.hardLinked += 1;
                if (file_) file_(file.get(), status);
            } else if (kind == DT_DIR) {
                const UniqueFd sub(openFolderAt(fd, entry.name.c_str()));
                if (!sub) return fail(errno, below);
                if (mountIdOf(sub.get()) != mount_) {
                    counts_.mountsSkipped += 1;
                    continue;
                }
                counts_.folders += 1;
                if (!folder(sub.get(), below)) return false;
            } else if (kind == DT_LNK) {
                counts_.links += 1;
            } else if (kind != DT_UNKNOWN) {
                counts_.skipped += 1;
            }
        }
        return true;
    }

    bool fail(int errorNumber, const std::string& path) {
        error = errorNumber;
        failedPath = path;
        return false;
    }

    TreeCounts& counts_;
    std::stop_token stop_;  // a copy: callers pass a temporary
    std::function<void(int, const struct stat&)> file_;
    std::uint64_t mount_ = 0;
};

bool sameFile(int a, int b) {
    struct stat one {
    }, two{};
    return ::fstat(a, &one) == 0 && ::fstat(b, &two) == 0 && one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

}  // namespace

TreeCount countTree(const Source& top, const std::stop_token& stop) {
    TreeCount count;
    try {
        if (top.fd() < 0) {
            count.error = top.openError();
            return count;
        }
        if (!top.folder()) {
            count.error = ENOTDIR;
            return count;
        }
        SurveyWalk walk(count.counts, stop, [&count](int, const struct stat& status) {
            count.allocated.add(std::uint64_t(status.st_size));
        });
        if (!walk.walk(top.fd())) {
            count.error = walk.error;
            count.failedPath = walk.failedPath;
            count.stopped = walk.stopped;
        }
    } catch (...) {
        count.error = ENOMEM;
    }
    return count;
}

void dropTreeCache(const Source& top) {
    if (top.fd() < 0 || !top.folder()) return;
    try {
        TreeCounts ignored;
        SurveyWalk walk(ignored, {}, [](int fd, const struct stat&) {
            // As for one file: dirty pages are written back first, then dropped.
            ::sync_file_range(fd, 0, 0,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        });
        walk.walk(top.fd());
    } catch (...) {
        // Dropping is a help to the measurement, never a reason for it to fail.
    }
}

bool liesInside(const Destination& destination, const Source& top) {
    if (destination.folder() < 0 || top.fd() < 0) return false;
    UniqueFd at(::fcntl(destination.folder(), F_DUPFD_CLOEXEC, 0));
    while (at) {
        if (sameFile(at.get(), top.fd())) return true;
        UniqueFd up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        // The root is its own parent.
        if (!up || sameFile(up.get(), at.get())) return false;
        at = std::move(up);
    }
    return false;
}

}  // namespace measure

#include "measure/copy/tree_engine.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/tree_walk.h"
#include "measure/copy/tree_workers.h"

namespace measure {
namespace {

class Walker {
public:
    Walker(TreeWork& work, unsigned inFlight) : work_(work), workers_(work, inFlight) {}

    void walk(const std::shared_ptr<TreeFolder>& folder) {
        std::vector<FolderEntry> entries;
        if (!listFolder(folder->source.get(), entries)) return work_.fail(CopyStep::ReadFolder, errno, folder->path);
        for (FolderEntry& entry : entries) {
            if (work_.ended()) return;
            const unsigned char kind =
                entry.type == DT_UNKNOWN ? kindAt(folder->source.get(), entry.name.c_str()) : entry.type;
            switch (kind) {
            case DT_REG: workers_.submit({folder, std::move(entry.name)}); break;
            case DT_DIR: enter(folder, entry.name); break;
            case DT_LNK: link(*folder, entry.name); break;
            case DT_UNKNOWN: break;  // gone since the listing: no longer in the tree
            default: work_.skipped.fetch_add(1, std::memory_order_relaxed); break;
            }
        }
    }

    void finish() { workers_.finish(); }

private:
    void enter(const std::shared_ptr<TreeFolder>& parent, const std::string& name) {
        const std::string path = joinedPath(parent->path, name);
        // O_NOFOLLOW: a link swapped in for the folder since the listing is refused, not followed.
        UniqueFd source(openFolderAt(parent->source.get(), name.c_str()));
        if (!source) return work_.fail(CopyStep::ReadFolder, errno, path);
        struct stat status {};
        if (::fstat(source.get(), &status) != 0) return work_.fail(CopyStep::ReadFolder, errno, path);
        // Opening a mount point opens what is mounted there: the mount tells it, not the device.
        if (mountIdOf(source.get()) != work_.topMount) {
            work_.mountsSkipped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        UniqueFd copy;
        if (parent->copy) {
            // 0700 while it fills: a read-only source folder gets its bits once it is complete.
            if (::mkdirat(parent->copy.get(), name.c_str(), 0700) != 0)
                return work_.fail(CopyStep::CreateDestination, errno, path);
            copy.reset(openFolderAt(parent->copy.get(), name.c_str()));
            if (!copy) return work_.fail(CopyStep::CreateDestination, errno, path);
        }
        work_.folders.fetch_add(1, std::memory_order_relaxed);
        walk(std::make_shared<TreeFolder>(work_, std::move(source), std::move(copy), path, status, parent));
    }

    // Made with the target as it is, never followed; its time where the file system can set one.
    void link(const TreeFolder& folder, const std::string& name) {
        if (work_.job == TreeJob::Copy) {
            const std::string path = joinedPath(folder.path, name);
            struct stat status {};
            if (::fstatat(folder.source.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                return work_.fail(CopyStep::ReadFolder, errno, path);
            target_.resize(std::max<std::size_t>({target_.size(), std::size_t(status.st_size) + 2, 256}));
            ssize_t length;
            while ((length = ::readlinkat(folder.source.get(), name.c_str(), target_.data(), target_.size())) ==
                   ssize_t(target_.size()))
                target_.resize(target_.size() * 2);  // longer than it said: it changed
            if (length < 0) return work_.fail(CopyStep::ReadFolder, errno, path);
            const std::string target(target_.data(), std::size_t(length));
            if (::symlinkat(target.c_str(), folder.copy.get(), name.c_str()) != 0)
                return work_.fail(CopyStep::CreateDestination, errno, path);
            const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
            ::utimensat(folder.copy.get(), name.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        if (work_.job != TreeJob::WriteAlone) work_.links.fetch_add(1, std::memory_order_relaxed);
    }

    TreeWork& work_;
    std::vector<char> target_;
    TreeWorkers workers_;  // last: its threads end before anything they use
};

}  // namespace

void walkTree(TreeWork& work, const Source& top, int copyTop, unsigned inFlight) {
    struct stat status {};
    if (top.fd() < 0) return work.fail(CopyStep::OpenSource, top.openError(), {});
    if (::fstat(top.fd(), &status) != 0) return work.fail(CopyStep::OpenSource, errno, {});
    if (!S_ISDIR(status.st_mode)) return work.fail(CopyStep::ReadFolder, ENOTDIR, {});
    UniqueFd source(::openat(top.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!source) return work.fail(CopyStep::ReadFolder, errno, {});
    UniqueFd copy;
    if (copyTop >= 0) {
        copy.reset(::fcntl(copyTop, F_DUPFD_CLOEXEC, 0));
        if (!copy) return work.fail(CopyStep::CreateDestination, errno, {});
    }
    work.topMount = mountIdOf(source.get());
    work.folders.fetch_add(1, std::memory_order_relaxed);
    work.progress.report();
    Walker walker(work, inFlight);
    {
        // The top's bits and times are set as the walker's and the last file's hold on it goes.
        auto folder =
            std::make_shared<TreeFolder>(work, std::move(source), std::move(copy), std::string(), status, nullptr);
        walker.walk(folder);
    }
    walker.finish();
    work.progress.report();
}

}  // namespace measure

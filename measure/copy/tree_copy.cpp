// A tree's copy into its hidden folder, and how the finished tree gets the destination's name:
// free, or in place of what the user agreed to replace.
#include "measure/copy/tree_copy.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/pending_file.h"
#include "measure/copy/tree_engine.h"
#include "measure/copy/tree_remove.h"

namespace measure {
namespace {

bool isAt(int folder, const std::string& name, dev_t device, ino_t inode) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == device &&
           status.st_ino == inode;
}

bool nothingAt(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Renames within the folder onto a free name only. Where the file system has no
// RENAME_NOREPLACE (EINVAL), the name is looked at and then renamed over: between the two,
// something made at the name could be replaced (an empty folder; anything else refuses a folder
// renamed over it), the same gap a file's naming has where it can only rename.
int renameOntoFree(CopyCalls& calls, int folder, const std::string& from, const std::string& to) {
    if (calls.renameNoReplace(folder, from.c_str(), to.c_str()) == 0) return 0;
    if (errno != EINVAL) return -1;
    if (!nothingAt(folder, to)) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(folder, from.c_str(), folder, to.c_str());
}

// The file system cannot exchange two names (NFS, SMB, vfat, many FUSE file systems).
bool refusedByExchange(int error) { return error == EINVAL || error == EOPNOTSUPP || error == ENOSYS; }

// The finished tree in place of the old entry (options.replacing), which is left under a hidden
// name for removeReplaced.
CopyResult& replaceWith(HiddenTree& tree, const Destination& destination, const Replacing& old, CopyCalls& calls,
                        CopyResult& result) {
    const int folder = destination.folder();
    const std::string& name = destination.name();
    if (!isAt(folder, name, old.device, old.inode)) return result.endAt(CopyStep::Replace, ESTALE);
    if (calls.renameExchange(folder, tree.name().c_str(), name.c_str()) == 0) {
        // The hidden name holds what was at the name: the old entry, unless it was swapped just
        // before the exchange, and then that goes back.
        if (!isAt(folder, tree.name(), old.device, old.inode)) {
            calls.renameExchange(folder, tree.name().c_str(), name.c_str());
            return result.endAt(CopyStep::Replace, ESTALE);
        }
        result.oldTree = OldTree{tree.name(), old.device, old.inode};
        tree.release();
        result.exchanged = true;
        return result;
    }
    if (!refusedByExchange(errno)) return result.endAt(CopyStep::Replace, errno);
    // No exchange here: the old entry to a second hidden name, the tree to the name, the old away.
    std::string aside;
    int moved = -1;
    for (int attempt = 0; attempt < 64 && moved != 0; ++attempt) {
        aside = hiddenTemporaryName();
        moved = renameOntoFree(calls, folder, name, aside);
        if (moved != 0 && errno != EEXIST) return result.endAt(CopyStep::Replace, errno);
    }
    if (moved != 0) return result.endAt(CopyStep::Replace, EEXIST);
    if (!isAt(folder, aside, old.device, old.inode)) {
        renameOntoFree(calls, folder, aside, name);  // not what the user agreed to: it goes back
        return result.endAt(CopyStep::Replace, ESTALE);
    }
    if (renameOntoFree(calls, folder, tree.name(), name) != 0) {
        const int error = errno;
        renameOntoFree(calls, folder, aside, name);
        return result.endAt(CopyStep::Replace, error);
    }
    tree.release();
    result.movedAside = true;
    result.oldTree = OldTree{aside, old.device, old.inode};
    return result;
}

// Copies into a fresh hidden tree and flushes it; with `kept` it is handed on there, otherwise
// it is named (or replaces). Whatever way this ends short of that, the hidden tree goes.
CopyResult copyAndName(const Source& top, const Destination& destination, const CopyControl& control,
                       const TreeOptions& options, std::shared_ptr<const DiscardedTree>* kept) {
    CopyCalls& calls = options.calls ? *options.calls : CopyCalls::real();
    CopyResult result;
    if (top.fd() < 0) return result.endAt(CopyStep::OpenSource, top.openError());
    const DestinationEntry entry = destination.entry();
    if (entry == DestinationEntry::Unreachable) {
        const int error = destination.unreachableError();
        return result.endAt(CopyStep::CreateDestination, error ? error : ENOENT);
    }
    if (!kept && !options.replacing && entry != DestinationEntry::Nothing)
        return result.endAt(CopyStep::CreateDestination, EEXIST);
    // A copy inside its own source would copy itself without end.
    if (liesInside(destination, top)) return result.endAt(CopyStep::CreateDestination, EINVAL);

    HiddenTree tree;
    if (!tree.make(destination.folder())) return result.endAt(CopyStep::CreateDestination, errno);
    result.temporaryName = true;
    result.device = tree.device();
    result.inode = tree.inode();
    TreeWork work(TreeJob::Copy, control, calls, options.totalBytes);
    walkTree(work, top, tree.fd(), filesInFlight(options));
    work.into(result);
    if (result.failedStep != CopyStep::None) return result;
    // One flush for the whole tree: its file system's, not one per file.
    if (calls.syncFileSystem(tree.fd()) != 0) return result.endAt(CopyStep::Flush, errno);
    result.onDrive = result.bytes;
    if (control.progress) control.progress(result.bytes, options.totalBytes);
    if (control.stop.stop_requested()) return result.endAt(CopyStep::Stopped, 0);
    result.stamp = stampOf(tree.fd());
    // Only the tree made goes on: a hidden name taken away and filled meanwhile is not it.
    if (!tree.stillThere()) return result.endAt(CopyStep::Name, ESTALE);
    if (kept) {
        UniqueFd folder(::fcntl(destination.folder(), F_DUPFD_CLOEXEC, 0));
        if (!folder) return result.endAt(CopyStep::Name, errno);
        *kept = std::make_shared<const DiscardedTree>(std::move(folder), tree.name(), tree.device(), tree.inode());
        tree.release();
    } else if (options.replacing) {
        if (replaceWith(tree, destination, *options.replacing, calls, result).failedStep != CopyStep::None)
            return result;
    } else {
        if (renameOntoFree(calls, destination.folder(), tree.name(), destination.name()) != 0)
            return result.endAt(CopyStep::Name, errno);
        tree.release();
    }
    result.copied = true;
    return result;
}

}  // namespace

unsigned filesInFlight(const TreeOptions& options) {
    if (options.oneAtATime) return 1;
    return options.inFlight ? options.inFlight : kDefaultInFlight;
}

void removeReplaced(const Destination& destination, CopyResult& result) {
    if (!result.oldTree) return;
    const OldTree old = *std::exchange(result.oldTree, std::nullopt);
    if (!removeTree(destination.folder(), old.hiddenName, old.device, old.inode)) result.oldLeft = old.hiddenName;
}

CopyResult copyTree(const Source& top, const Destination& destination, const CopyControl& control,
                    const TreeOptions& options) {
    return withoutThrowing([&] { return copyAndName(top, destination, control, options, nullptr); });
}

CopyResult copyTreeDiscarded(const Source& top, const Destination& destination,
                             std::shared_ptr<const DiscardedTree>& kept, const CopyControl& control,
                             const TreeOptions& options) {
    kept.reset();
    return withoutThrowing([&] { return copyAndName(top, destination, control, options, &kept); });
}

}  // namespace measure

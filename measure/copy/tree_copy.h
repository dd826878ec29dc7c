#pragma once
// Copying a whole folder the way a transfer measurement needs it, with the same honesty and safety
// as one file (measure/copy/file_copy.h):
//  - the source is walked by handles only (openat with O_NOFOLLOW from the held top folder), so
//    that a folder swapped for a link meanwhile redirects no read;
//  - the copy is made under a hidden ".transfer-speed-XXXXXXXX" folder beside the destination's
//    name, every level made with mkdirat and opened O_DIRECTORY|O_NOFOLLOW from its parent's
//    handle, every file created O_EXCL|O_NOFOLLOW in its folder's handle; it gets the name
//    (renameat2 RENAME_NOREPLACE) only once whole and on the drive (syncfs of the destination's
//    file system: one flush for the tree, not one per file);
//  - regular files get their bytes, permission bits (less the umask, set-user-ID, set-group-ID
//    and sticky dropped) and modification times; folders their permission bits and times, set
//    once their content is complete; symbolic links are made as links with their targets as
//    they are; FIFOs, sockets and devices are skipped and counted; a folder on another mount
//    (told by its mount, STATX_MNT_ID, not its device: bind mounts share one) is not entered,
//    not made in the copy even as an empty folder, and counted; a file with several names is
//    copied as a file of its own for each; extended attributes, ACLs and owners are not copied;
//  - an entry that changed kind between the listing and its open (a file or folder swapped for a
//    link, a FIFO, ...) fails the copy with its path (step ReadFolder, or OpenSource where the
//    file cannot be opened at all); it is never followed;
//  - several files are in flight at once (kDefaultInFlight below), or one at a time where asked,
//    each moved by sendfile (one call for a small file) and by read/write where sendfile is refused;
//  - every byte is read and written through this machine (no clone, no copy_file_range, no
//    server-side copy);
//  - a failure, a stop or an exception removes the whole hidden tree, by handles; nothing at the
//    destination's name is touched unless the user agreed to replace it, and then only once the
//    new tree is whole.
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <sys/types.h>

#include "measure/copy/allocated_bytes.h"
#include "measure/copy/copy_calls.h"
#include "measure/copy/copy_control.h"
#include "measure/copy/copy_result.h"
#include "measure/copy/destination.h"
#include "measure/copy/discarded_tree.h"
#include "measure/copy/incompressible_data.h"
#include "measure/copy/read_back.h"
#include "measure/copy/source.h"
#include "measure/copy/tree_counts.h"

namespace measure {

// What the user agreed to replace at the destination's name: that entry (a folder, or a file or
// link), by identity, so that nothing put there since is taken for it.
struct Replacing {
    dev_t device = 0;
    ino_t inode = 0;
};

// Files in flight where the caller does not say: what tmpfs and an ext4 image gained most from.
inline constexpr unsigned kDefaultInFlight = 8;

struct TreeOptions {
    // The bytes the walk before the copy counted: the progress's total.
    std::uint64_t totalBytes = 0;
    // Copy one file at a time, each folder's files in on-disk order: as other copiers copy, and
    // for rotational drives, which lose by seeking between files in flight. Otherwise several
    // files are in flight.
    bool oneAtATime = false;
    // Files in flight at once where not one at a time; 0 for the default.
    unsigned inFlight = 0;
    // Set where the user agreed to replace what is at the name.
    std::optional<Replacing> replacing{};
    CopyCalls* calls = nullptr;  // the real system calls when null
};

// How many files the options put in flight at once: the one place that says it.
unsigned filesInFlight(const TreeOptions& options);

// Counts what the held top folder holds, by handles, streaming (never a list of the whole tree).
// Reading a folder that cannot be read ends the count with `error` set.
struct TreeCount {
    TreeCounts counts{};
    AllocatedBytes allocated{};  // the regular files' bytes as a file system of whole blocks holds them
    int error = 0;
    std::string failedPath{};  // relative to the top folder
    bool stopped = false;
};
TreeCount countTree(const Source& top, const std::stop_token& stop = {});

// Writes back and drops the cached pages of every regular file in the tree, so that the copy
// reads each from its drive.
void dropTreeCache(const Source& top);

// Copies the held top folder to the destination's name. A destination whose folder lies inside
// the top folder is refused (CreateDestination, EINVAL). result.tree holds what was made;
// result.failedPath names the entry a failure was at (relative to the top folder). `replacing`:
// the entry at the name is exchanged with the finished tree (renameat2 RENAME_EXCHANGE); where
// the file system refuses the exchange, it is moved aside to a hidden name first. Either way it
// is left under the hidden name result.oldTree holds, for removeReplaced: its removal is no part
// of the copy's time.
CopyResult copyTree(const Source& top, const Destination& destination, const CopyControl& control = {},
                    const TreeOptions& options = {});

// Removes the old tree a copy replaced (result.oldTree) by handles, never following a link and
// never crossing into another mount, whatever is asked of it meanwhile: the new tree is in place
// already. result.oldLeft names, relative to the destination's folder, an old tree that could not
// be removed whole.
void removeReplaced(const Destination& destination, CopyResult& result);

// The same copy, made, flushed and timed alike, that never gets the destination's name: once
// whole it goes to `kept`, to be read back, and is removed when that lets it go.
CopyResult copyTreeDiscarded(const Source& top, const Destination& destination,
                             std::shared_ptr<const DiscardedTree>& kept, const CopyControl& control = {},
                             const TreeOptions& options = {});

// Each side alone: every file of the tree read into nowhere; and the same folders and files'
// sizes written into a hidden tree beside the destination's name, flushed, then removed.
CopyResult readTreeAlone(const Source& top, const CopyControl& control = {}, const TreeOptions& options = {});
CopyResult writeTreeAlone(const Source& top, const Destination& destination, IncompressibleData& data,
                          const CopyControl& control = {}, const TreeOptions& options = {});

// Reads the copy back file by file (its cached pages dropped first) and compares each with the
// source's file (one that grew while it was copied, over what was copied, as one file is);
// back.firstDifferentPath names the first that differs or is missing. The copy
// is found again at the name only while its top folder is still `device`/`inode`.
ReadBack readTreeBack(const Source& top, const Destination& destination, dev_t device, ino_t inode,
                      const CopyControl& control = {});
ReadBack readTreeBack(const Source& top, const DiscardedTree& copy, const CopyControl& control = {});

// Whether the destination's folder is the held top folder or lies anywhere inside it (walked up
// by handles, "..", to the root, by device and inode): a copy there would copy itself.
bool liesInside(const Destination& destination, const Source& top);

// Removes the folder (or file or link) `name` in `folder`, by handles, only while it is still
// `device`/`inode`: never follows a link, never enters another mount. False where anything was
// left (what is left stays where it was).
bool removeTree(int folder, const std::string& name, dev_t device, ino_t inode);

}  // namespace measure

#include "measure/run/run_notes.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "measure/copy/holes.h"
#include "measure/copy/unique_fd.h"
#include "measure/drive/fuse_kinds.h"
#include "measure/drive/mount_table.h"
#include "measure/system/file_system_kind.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

// Fuse: a FUSE file system of no known kind; Overlay: an overlay whose upper layer, where what
// is written lands, cannot be looked at.
enum class Place { Disk, Network, Memory, Fuse, Overlay };

// One magic for every FUSE file system: the mount's type tells sshfs from ntfs-3g.
Place fusePlaceOf(int fd) {
    const std::optional<MountEntry> mount = mountOf(fd);
    if (!mount) return Place::Fuse;
    switch (fuseKindOf(mount->type)) {
    case FuseKind::Network: return Place::Network;
    case FuseKind::Disk: return Place::Disk;
    case FuseKind::Program: break;
    }
    return Place::Fuse;
}

// Where the file or folder `fd` lies, by its own file system. (An overlay counts as a disk here:
// which of its layers holds a file read through it cannot be told cheaply.)
Place placeOf(int fd) {
    const std::optional<unsigned long> magic = magicOf(fd);
    if (!magic) return Place::Disk;
    switch (*magic) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case kAfsMagic: return Place::Network;
    case FUSE_SUPER_MAGIC: return fusePlaceOf(fd);
    case TMPFS_MAGIC:
    case RAMFS_MAGIC: return Place::Memory;
    default: return Place::Disk;
    }
}

// Whether what is written on the file system of `fd` is compressed; `folder`: the folder written
// in, whose own attribute (chattr +c) new files take over (through an overlay, the attribute of
// the layer's folder).
bool compresses(int fd, int folder) {
    const std::optional<unsigned long> magic = magicOf(fd);
    if (!magic) return false;
    if (*magic == kZfsMagic) return true;  // compresses by default (lz4) where it is set up today
    if (*magic != BTRFS_SUPER_MAGIC) return false;
    const std::optional<MountEntry> mount = mountOf(fd);
    const std::string options = "," + (mount ? mount->superOptions : "") + ",";
    if (options.find(",compress") != std::string::npos) return true;  // compress=… or compress-force=…
    const UniqueFd opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    return opened && ::ioctl(opened.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_COMPR_FL);
}

// The upper layer of the overlay `fd` lies on, opened O_PATH; none where it cannot be looked at: a
// read-only overlay has none, a relative path was the mounter's, and a container's overlay names
// a folder of its host. The work folder must lie on the upper's very mount; a path that resolves
// here to something else seldom passes that.
UniqueFd upperLayerOf(int fd) {
    const std::optional<MountEntry> mount = mountOf(fd);
    if (!mount) return {};
    const std::optional<std::string> upper = superOption(*mount, "upperdir"), work = superOption(*mount, "workdir");
    if (!upper || !work || upper->empty() || (*upper)[0] != '/' || work->empty() || (*work)[0] != '/') return {};
    UniqueFd upperFd(::open(upper->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd workFd(::open(work->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::optional<MountEntry> upperMount = upperFd ? mountOf(upperFd.get()) : std::nullopt;
    const std::optional<MountEntry> workMount = workFd ? mountOf(workFd.get()) : std::nullopt;
    const bool together = upperMount && workMount && upperMount->id == workMount->id;
    return together ? std::move(upperFd) : UniqueFd();
}

// Where what is written in the destination's folder lands: an overlay's upper layer decides.
struct Landing {
    Place place;
    bool compresses;
};

Landing landingOf(const Destination& destination) {
    int fd = destination.folder();
    UniqueFd owned;
    for (int depth = 0; magicOf(fd) == OVERLAYFS_SUPER_MAGIC; ++depth) {
        // An upper layer on another overlay is that one's upper; a path leading back into the same
        // overlay ends the chase.
        UniqueFd upper = depth < 4 ? upperLayerOf(fd) : UniqueFd();
        if (!upper) return {Place::Overlay, false};
        owned = std::move(upper);
        fd = owned.get();
    }
    return {placeOf(fd), compresses(fd, destination.folder())};
}

}  // namespace

std::uint64_t holeBytes(const Source& source) { return holeBytes(source.fd(), source.size()); }

std::optional<RunNote> sparseNote(std::uint64_t bytes, std::uint64_t holes) {
    if (bytes == 0 || double(holes) < kSparseShare * double(bytes)) return std::nullopt;
    return RunNote{"sparse_source", messages::kSparseSource + sizeText(double(holes)) + messages::kSparseSourceEnd};
}

std::vector<RunNote> runNotes(const Source& source, const Destination& destination) {
    std::vector<RunNote> notes;
    // A folder's holes are counted file by file as its copy reads them (treeNotes).
    if (!source.folder())
        if (std::optional<RunNote> sparse = sparseNote(source.size(), holeBytes(source)))
            notes.push_back(std::move(*sparse));
    const Landing to = landingOf(destination);
    if (to.compresses) notes.push_back({"compressing_destination", messages::kCompressingDestination});
    const Place from = placeOf(source.fd());
    if (from == Place::Network) notes.push_back({"network_source", messages::kNetworkSource});
    if (to.place == Place::Network) notes.push_back({"network_destination", messages::kNetworkDestination});
    if (from == Place::Memory) notes.push_back({"memory_source", messages::kMemorySource});
    if (to.place == Place::Memory) notes.push_back({"memory_destination", messages::kMemoryDestination});
    if (from == Place::Fuse) notes.push_back({"fuse_source", messages::kFuseSource});
    if (to.place == Place::Fuse) notes.push_back({"fuse_destination", messages::kFuseDestination});
    if (to.place == Place::Overlay) notes.push_back({"overlay_destination", messages::kOverlayDestination});
    return notes;
}

std::vector<RunNote> treeNotes(const CopyResult& copy) {
    std::vector<RunNote> notes;
    if (!copy.tree) return notes;
    const TreeCounts& counts = *copy.tree;
    if (std::optional<RunNote> sparse = sparseNote(counts.bytes, copy.holeBytes)) notes.push_back(std::move(*sparse));
    const auto counted = [&notes](std::uint64_t count, const char* code, const char* text, const char* end) {
        if (count > 0) notes.push_back({code, text + countText(count) + end});
    };
    counted(counts.hardLinked, "hard_links_copied_apart", messages::kTreeHardLinked, messages::kTreeHardLinkedEnd);
    counted(counts.skipped, "special_files_skipped", messages::kTreeSkipped, messages::kTreeSkippedEnd);
    counted(counts.mountsSkipped, "mounts_not_entered", messages::kTreeMountsSkipped, messages::kTreeMountsSkippedEnd);
    return notes;
}

}  // namespace measure

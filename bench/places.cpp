/*
 * Builds the list of places the contenders copy on and sets up the file systems behind them, all
 * in the constructor. As root the loop images come first, then the disk row, the tmpfs row and the
 * ext4-to-xfs pair, which reuses two of the images. Members own the mounts, so the paths in the
 * list hold only as long as the object lives.
 */
#include "bench/places.h"

#include <algorithm>
#include <cstdio>

#include "bench/file_facts.h"
#include "bench/process.h"

namespace bench {
namespace {
constexpr std::uint64_t kImageBytes = std::uint64_t(3) << 30;
}

Places::Places(const Arguments& args, bool root) {
    if (root) {
        for (FileSystemType type : {FileSystemType::Ext4, FileSystemType::Xfs, FileSystemType::Btrfs}) {
            // The pair needs the ext4 and xfs images even when neither is wanted for itself; such
            // an image is made but gets no row of its own.
            const bool crossing = type != FileSystemType::Btrfs && wanted(args, "ext4->xfs");
            if (!wanted(args, name(type)) && !crossing) continue;
            images_[type] = std::make_unique<LoopImage>(args.folder, type, kImageBytes);
            // If this throws, the images already in the map are taken down with the members.
            stopIfInterrupted();
            if (wanted(args, name(type)))
                places_.push_back({name(type), mountOf(type), mountOf(type), type != FileSystemType::Ext4, true});
        }
    } else {
        std::printf(
            "not root: no loop images (they need root); copying on the folder's own file system (%s) and a "
            "tmpfs only\n",
            fileSystemType(args.folder).c_str());
    }
    // Comes after the images are written, so the free space it checks is what they left.
    if (wanted(args, "disk")) addDisk(args);
    if (wanted(args, "tmpfs")) {
        std::string tmpfs = args.tmpfs;
        if (tmpfs.empty() && root) {
            ownTmpfs_ = std::make_unique<TmpfsMount>(args.folder, kImageBytes);
            tmpfs = ownTmpfs_->mountPoint();
        }
        if (tmpfs.empty()) tmpfs = "/dev/shm";
        places_.push_back({"tmpfs", tmpfs, tmpfs, false, false});
    }
    if (root && wanted(args, "ext4->xfs"))
        places_.push_back({"ext4->xfs", mountOf(FileSystemType::Ext4), mountOf(FileSystemType::Xfs), false, true});
    for (Place& p : places_) p.host = args.folder;
}

// The drive that holds the folder (beneath the images, as root), with its source and copy as
// plain files in the folder: room for both at once and a GiB to spare, or no row.
void Places::addDisk(const Arguments& args) {
    // With 1 GiB as the largest size this asks for 2 * 1 + 1 = 3 GiB. The list of sizes must not
    // be empty.
    const std::uint64_t needed = 2 * *std::max_element(args.sizes.begin(), args.sizes.end()) + kGiB;
    const std::uint64_t free = freeBytes(args.folder);
    if (free >= needed) {
        places_.push_back({"disk", args.folder, args.folder, false, true});
        return;
    }
    std::printf("disk: %s free on %s, %s needed: its row is left out\n", sizeName(free).c_str(), args.folder.c_str(),
                sizeName(needed).c_str());
}

}  // namespace bench

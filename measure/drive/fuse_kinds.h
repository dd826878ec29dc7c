#pragma once
// What a FUSE file system stands on, told by the mount's type as the mount table gives it
// ("fuse.sshfs", "fuseblk", "fuse"): every FUSE mount has one magic number, whether it reaches a
// server, a drive or nothing but a program.
#include <string>

namespace measure {

enum class FuseKind {
    Network,  // a server's files, over the network: sshfs, rclone, s3fs, ...
    Disk,     // a block device under it (fuseblk: ntfs-3g, exfat-fuse)
    Program,  // any other: what it does with the data is the program's own
};

FuseKind fuseKindOf(const std::string& mountType);

}  // namespace measure

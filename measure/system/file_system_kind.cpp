/*
 * Turns an open descriptor into its file system's magic number, and that number into a name or
 * into whether it may show another mount's files. fileSystemNameOf chains the first two steps,
 * while showsFilesOfAnotherMount takes a number the caller already has.
 */
#include "measure/system/file_system_kind.h"

#include <cstdio>

#include <linux/magic.h>
#include <sys/vfs.h>

namespace measure {

// A negative descriptor gives nothing without a system call. The mask undoes sign extension:
// 0xca451a4e read as a negative 32-bit value would widen to 0xffffffffca451a4e and match no case
// below.
std::optional<unsigned long> magicOf(int fd) {
    struct statfs info {};
    if (fd < 0 || ::fstatfs(fd, &info) != 0) return std::nullopt;
    // f_type is signed on some architectures; the magic numbers are 32-bit.
    return static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
}

std::string fileSystemName(unsigned long magic) {
    switch (magic) {
    case EXT4_SUPER_MAGIC: return "ext2/3/4";  // the three share their magic number
    case BTRFS_SUPER_MAGIC: return "btrfs";
    case XFS_SUPER_MAGIC: return "xfs";
    case TMPFS_MAGIC: return "tmpfs";
    case RAMFS_MAGIC: return "ramfs";
    case NFS_SUPER_MAGIC: return "nfs";
    case CIFS_SUPER_MAGIC: return "cifs";
    case SMB2_SUPER_MAGIC: return "smb2";
    case SMB_SUPER_MAGIC: return "smb";
    case FUSE_SUPER_MAGIC: return "fuse";
    case OVERLAYFS_SUPER_MAGIC: return "overlay";
    case MSDOS_SUPER_MAGIC: return "vfat";
    case EXFAT_SUPER_MAGIC: return "exfat";
    case kNtfsMagic: return "ntfs";
    case F2FS_SUPER_MAGIC: return "f2fs";
    case kZfsMagic: return "zfs";
    case kBcachefsMagic: return "bcachefs";
    case SQUASHFS_MAGIC: return "squashfs";
    case EROFS_SUPER_MAGIC_V1: return "erofs";
    case ISOFS_SUPER_MAGIC: return "iso9660";
    case UDF_SUPER_MAGIC: return "udf";
    case kHfsPlusMagic: return "hfsplus";
    case NILFS_SUPER_MAGIC: return "nilfs2";
    case REISERFS_SUPER_MAGIC: return "reiserfs";
    case JFFS2_SUPER_MAGIC: return "jffs2";
    case V9FS_MAGIC: return "9p";
    case CEPH_SUPER_MAGIC: return "ceph";
    case kVboxsfMagic: return "vboxsf";
    case ECRYPTFS_SUPER_MAGIC: return "ecryptfs";
    case PROC_SUPER_MAGIC: return "proc";
    case SYSFS_MAGIC: return "sysfs";
    }
    char hex[16];
    // A masked number needs at most 11 bytes: "0x", eight digits and the terminator. kAfsMagic,
    // which has no case above, comes out as "0x5346414f".
    std::snprintf(hex, sizeof hex, "0x%lx", magic);
    return hex;
}

std::optional<std::string> fileSystemNameOf(int fd) {
    const std::optional<unsigned long> magic = magicOf(fd);
    if (!magic) return std::nullopt;
    return fileSystemName(*magic);
}

// isSameFile asks this of both ends once inode, size and time agree across two devices, and one
// yes is enough. With two noes it takes them for different files.
bool showsFilesOfAnotherMount(unsigned long magic) {
    switch (magic) {
    case NFS_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
    case V9FS_MAGIC:
    case kAfsMagic:
    case kCephMagic: return true;
    default: return false;
    }
}

}  // namespace measure

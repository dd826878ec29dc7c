#include "cli/file_system_type.h"

#include <cstdio>

#include <linux/magic.h>
#include <sys/vfs.h>

#include "measure/copy/destination.h"

namespace cli {
namespace {

// Not in <linux/magic.h>: file systems kept outside the kernel's tree, or without a public header.
constexpr unsigned long kNtfsMagic = 0x5346544e;  // ntfs and ntfs3
constexpr unsigned long kZfsMagic = 0x2fc12fc1;
constexpr unsigned long kBcachefsMagic = 0xca451a4e;
constexpr unsigned long kHfsPlusMagic = 0x482b;
constexpr unsigned long kVboxsfMagic = 0x786f4256;

std::optional<std::string> nameOf(int status, const struct statfs& info) {
    if (status != 0) return std::nullopt;
    // f_type is signed on some architectures; the magic numbers are 32-bit.
    return fileSystemName(static_cast<unsigned long>(info.f_type) & 0xffffffffUL);
}

}  // namespace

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
    std::snprintf(hex, sizeof hex, "0x%lx", magic);
    return hex;
}

std::optional<std::string> fileSystemOf(const std::string& path) {
    struct statfs info {};
    return nameOf(::statfs(path.c_str(), &info), info);
}

std::optional<std::string> destinationFileSystem(const std::string& destinationPath) {
    // The same folder the copy is made in, found the way the copy finds it.
    const measure::Destination destination(destinationPath);
    struct statfs info {};
    if (destination.folder() < 0) return std::nullopt;
    return nameOf(::fstatfs(destination.folder(), &info), info);
}

}  // namespace cli

#pragma once
// The kind of file system a held descriptor lies on, by the magic number statfs(2) reports: the
// one place that knows the magic numbers, for the notes on a run and the file systems it names.
#include <optional>
#include <string>

namespace measure {

// Not in <linux/magic.h>: file systems kept outside the kernel's tree, or without a public header.
inline constexpr unsigned long kNtfsMagic = 0x5346544e;  // ntfs and ntfs3
inline constexpr unsigned long kZfsMagic = 0x2fc12fc1;
inline constexpr unsigned long kBcachefsMagic = 0xca451a4e;
inline constexpr unsigned long kHfsPlusMagic = 0x482b;
inline constexpr unsigned long kVboxsfMagic = 0x786f4256;
inline constexpr unsigned long kAfsMagic = 0x5346414f;
inline constexpr unsigned long kCephMagic = 0x00c36400;

// The file system's magic number, or nothing where the descriptor cannot be looked at.
std::optional<unsigned long> magicOf(int fd);

// The name for the common ones ("ext2/3/4", "btrfs", "tmpfs", ...), otherwise the number in
// hexadecimal.
std::string fileSystemName(unsigned long magic);

// A file system that shows files another mount may show too, under their own inode numbers
// (NFS, SMB, 9p, AFS, Ceph, and every FUSE file system: sshfs, bindfs of a folder here, ...).
bool showsFilesOfAnotherMount(unsigned long magic);

// The name of the file system `fd` lies on, or nothing where it cannot be looked at.
std::optional<std::string> fileSystemNameOf(int fd);

}  // namespace measure

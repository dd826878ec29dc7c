// File systems without a block device: what the drive line says of memory, FUSE programs,
// network shares and an overlay that cannot be followed, from the mount entry alone.
#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include "measure/drive/drive_end.h"

using namespace measure;

TEST(DriveKinds, FromTheMountEntry) {
    struct Row {
        const char* type;
        const char* source;
        const char* superOptions;
        EndKind kind;
        const char* detail;
        const char* text;
    };
    const Row rows[] = {
        {"tmpfs", "tmpfs", "rw,size=1024k", EndKind::Memory, "", "メモリ (tmpfs)"},
        {"ramfs", "none", "rw", EndKind::Memory, "", "メモリ (ramfs)"},
        {"fuse.bindfs", "/srv/a", "rw,user_id=0", EndKind::Fuse, "bindfs", "bindfs (FUSE)"},
        // The source stays the detail the history knows the share by; the line names no user.
        {"fuse.sshfs", "me@nas:/home", "rw,user_id=0", EndKind::Network, "me@nas:/home", "nas:/home (sshfs)"},
        // libfuse's "subtype#source" where the kernel takes no subtype.
        {"fuse", "sshfs#me@nas:/home", "rw,user_id=0", EndKind::Network, "me@nas:/home", "nas:/home (fuse)"},
        // A network FUSE program whose source says no server: the source as it is.
        {"fuse.rclone", "remote:photos", "rw,user_id=0", EndKind::Network, "remote:photos",
         "remote:photos (fuse.rclone)"},
        {"nfs4", "nas:/export", "rw,vers=4.2,addr=10.0.0.2", EndKind::Network, "nas:/export", "nas:/export (NFS 4.2)"},
        {"nfs4", "nas:/export", "rw", EndKind::Network, "nas:/export", "nas:/export (NFS 4)"},
        {"cifs", "//server/share", "rw,vers=3.1.1,cache=strict", EndKind::Network, "//server/share",
         "//server/share (SMB 3.1.1)"},
        // A read-only overlay of lower layers only: no upper layer to follow.
        {"overlay", "overlay", "ro,lowerdir=/a:/b", EndKind::Overlay, "", "overlay"},
        {"proc", "proc", "rw", EndKind::Unknown, "", "proc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.superOptions);
        MountEntry mount;
        mount.type = row.type;
        mount.source = row.source;
        mount.superOptions = row.superOptions;
        // No sysfs at all: none of these may need one.
        const DriveEnd end = driveEndOf(mount, makedev(0, 77), "/nonexistent");
        EXPECT_EQ(end.kind, row.kind);
        EXPECT_EQ(end.fileSystem, row.type);
        EXPECT_EQ(end.detail, row.detail);
        EXPECT_EQ(driveText(end), row.text);
        EXPECT_TRUE(end.disks.empty());
    }
}

// The drive look-up on this machine's own mounts: memory, a loop-mounted image and the drive
// under it, btrfs over two loop devices, bindfs, an overlay and the disk the tests run from.
// Mounting needs root: each case says why it skips.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "measure/copy/unique_fd.h"
#include "measure/drive/drive_end.h"
#include "support/bind_mount.h"
#include "support/loop_mount.h"
#include "support/overlay_mount.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace measure;
using namespace testsupport;

namespace {

DriveEnd lookUp(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    EXPECT_TRUE(fd) << path;
    return SystemDrives().lookUp(fd.get());
}

std::vector<std::string> namesOf(const DriveEnd& end) {
    std::vector<std::string> names;
    for (const Disk& disk : end.disks) names.push_back(disk.name);
    return names;
}

// Two loop devices made one btrfs, mounted from the first.
class TwoDeviceBtrfs {
public:
    TwoDeviceBtrfs() {
        if (::geteuid() != 0) {
            reason_ = "loop mounts need root";
            return;
        }
        if (!runQuietly("command -v mkfs.btrfs")) {
            reason_ = "mkfs.btrfs is not installed";
            return;
        }
        for (const char* name : {"a", "b"}) {
            std::string device;
            if (!runQuietly("truncate -s 160M '" + dir_ / name + "'") ||
                !runQuietly("losetup --find --show '" + dir_ / name + "'", &device)) {
                reason_ = "loop devices refused: " + device;
                return;
            }
            devices_.push_back(device);
        }
        std::string said;
        ::mkdir(point().c_str(), 0755);
        if (!runQuietly("mkfs.btrfs -q -f -d single -m single '" + devices_[0] + "' '" + devices_[1] + "'", &said))
            reason_ = "mkfs.btrfs refused: " + said;
        else if (!runQuietly("mount -t btrfs '" + devices_[0] + "' '" + point() + "'", &said))
            reason_ = "mounting btrfs refused: " + said;
        else
            mounted_ = true;
    }
    ~TwoDeviceBtrfs() {
        if (mounted_) ::umount2(point().c_str(), MNT_DETACH);
        for (const std::string& device : devices_) runQuietly("losetup -d '" + device + "'");
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    std::string point() const { return dir_ / "mnt"; }
    std::string image(const char* name) const { return dir_ / name; }
    std::string loopName(std::size_t i) const { return devices_[i].substr(devices_[i].rfind('/') + 1); }

private:
    TempDir dir_;
    std::vector<std::string> devices_;
    std::string reason_;
    bool mounted_ = false;
};

}  // namespace

TEST(DriveMount, TheDiskTheTestsRunFrom) {
    TempDir dir;
    struct stat status {};
    ASSERT_EQ(::stat(dir.path().c_str(), &status), 0);
    const std::string block =
        "/sys/dev/block/" + std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
    if (::access(block.c_str(), F_OK) != 0) GTEST_SKIP() << "the temporary folder is on no block device";
    const DriveEnd end = lookUp(dir.path());
    ASSERT_EQ(end.kind, EndKind::Disks);
    ASSERT_FALSE(end.disks.empty());
    for (const Disk& disk : end.disks) {
        SCOPED_TRACE(disk.name);
        EXPECT_EQ(::access(("/sys/block/" + disk.name).c_str(), F_OK), 0);
        EXPECT_TRUE(disk.capacityBytes.value_or(0) > 0);
        EXPECT_EQ(disk.fingerprint.size(), 16u);
        // A virtio disk: its vendor is a PCI number, so none, and its bus said in the line.
        if (disk.name.rfind("vd", 0) == 0) {
            EXPECT_EQ(disk.bus, Bus::Virtio);
            EXPECT_EQ(disk.vendor, std::nullopt);
            EXPECT_NE(driveText(end).find(disk.name + " (virtio)"), std::string::npos) << driveText(end);
        }
    }
}

TEST(DriveMount, TmpfsIsMemory) {
    TmpfsMount tmpfs("1M");
    if (!tmpfs.mounted()) GTEST_SKIP() << "mounting tmpfs refused (needs root)";
    const DriveEnd end = lookUp(tmpfs.path());
    EXPECT_EQ(end.kind, EndKind::Memory);
    EXPECT_EQ(driveText(end), "メモリ (tmpfs)");
}

TEST(DriveMount, LoopImageNamesTheDriveUnderItsBackingFile) {
    LoopMount loop("ext4", 32);
    if (!loop.mounted()) GTEST_SKIP() << loop.reason();
    const DriveEnd end = lookUp(loop.mountPoint());
    ASSERT_EQ(end.kind, EndKind::Disks);
    EXPECT_EQ(end.fileSystem, "ext4");
    // The image lies beside the mount point: the same drive as that folder's.
    const std::string folder = loop.mountPoint().substr(0, loop.mountPoint().rfind('/'));
    const DriveEnd under = lookUp(folder);
    if (under.kind != EndKind::Disks) {
        // The image on memory or FUSE: the loop device alone.
        ASSERT_EQ(end.disks.size(), 1u);
        EXPECT_EQ(end.disks[0].name, loop.blockName());
        EXPECT_EQ(driveText(end), "イメージ image (" + loop.blockName() + ")");
        return;
    }
    EXPECT_EQ(namesOf(end), namesOf(under));
    // Said as what it is: the image on that drive, not the drive itself.
    EXPECT_EQ(driveText(end), driveText(under) + " 上のイメージ image");
    for (const Disk& disk : end.disks) {
        ASSERT_FALSE(disk.through.empty());
        EXPECT_EQ(disk.through[0], loop.blockName() + ": " + folder + "/image");
        EXPECT_EQ(disk.image, folder + "/image");
    }
    // The image is not the whole drive.
    EXPECT_NE(end.disks[0].fingerprint, under.disks[0].fingerprint);
}

TEST(DriveMount, BtrfsListsBothOfItsDevices) {
    TwoDeviceBtrfs btrfs;
    if (!btrfs.mounted()) GTEST_SKIP() << btrfs.reason();
    const DriveEnd end = lookUp(btrfs.point());
    ASSERT_EQ(end.kind, EndKind::Disks);
    EXPECT_EQ(end.fileSystem, "btrfs");
    ASSERT_EQ(end.disks.size(), 2u);
    std::vector<std::string> loops;
    for (const Disk& disk : end.disks) {
        ASSERT_FALSE(disk.through.empty());
        loops.push_back(disk.through[0]);
    }
    std::sort(loops.begin(), loops.end());
    std::vector<std::string> expected = {btrfs.loopName(0) + ": " + btrfs.image("a"),
                                         btrfs.loopName(1) + ": " + btrfs.image("b")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(loops, expected);
}

TEST(DriveMount, BindfsIsAFuseProgram) {
    BindMount bind;
    if (!bind.mounted()) GTEST_SKIP() << bind.reason();
    const DriveEnd end = lookUp(bind.fuse());
    EXPECT_EQ(end.kind, EndKind::Fuse);
    // "fuse.bindfs", or plain "fuse" where libfuse sets no subtype: then found by its process.
    EXPECT_EQ(end.fileSystem.rfind("fuse", 0), 0u) << end.fileSystem;
    EXPECT_EQ(end.detail, "bindfs");
    EXPECT_EQ(driveText(end), "bindfs (FUSE)");
}

TEST(DriveMount, OverlayFollowsItsUpperLayer) {
    TempDir lower;
    TmpfsMount layers("4M");
    if (!layers.mounted()) GTEST_SKIP() << "mounting tmpfs refused (needs root)";
    OverlayMount overlay(lower.path(), layers.path());
    if (!overlay.mounted()) GTEST_SKIP() << overlay.reason();
    // Writes land on the upper layer's tmpfs, whatever the lower one is on.
    const DriveEnd end = lookUp(overlay.path());
    EXPECT_EQ(end.kind, EndKind::Memory);
    EXPECT_EQ(driveText(end), "メモリ (tmpfs)");
}

// The drive look-up against small sysfs trees laid out as the kernel documents them: the chain
// down to the disks, each disk's maker and model, and the link as it was negotiated.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "measure/drive/drive_end.h"
#include "measure/drive/fuse_program.h"
#include "measure/drive/link_speed.h"
#include "measure/drive/sysfs_tree.h"
#include "support/decimal_comma_locale.h"
#include "support/temp_dir.h"

using namespace measure;

namespace {

const std::string kFixtures = TEST_FIXTURES "/sysfs/";

struct Case {
    const char* tree;
    const char* type;
    const char* source;
    dev_t device;
    const char* text;
    std::vector<std::vector<std::string>> through;  // per disk
    std::vector<Bus> buses;
};

DriveEnd lookUp(const std::string& tree, const std::string& type, const std::string& source, dev_t device) {
    MountEntry mount;
    mount.type = type;
    mount.source = source;
    return driveEndOf(mount, device, kFixtures + tree);
}

DriveEnd lookUp(const Case& c) { return lookUp(c.tree, c.type, c.source, c.device); }

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"usb3_stick_on_usb2",
         "vfat",
         "/dev/sda1",
         makedev(8, 1),
         "SanDisk Ultra (USB, 480 Mbps)",
         {{"sda1"}},
         {Bus::Usb}},
        {"usb11_reader", "vfat", "/dev/sdc", makedev(8, 32), "Generic Flash Disk (USB, 12 Mbps)", {{}}, {Bus::Usb}},
        // libata's vendor "ATA" is no maker.
        {"sata_slow_link",
         "ext4",
         "/dev/sdb",
         makedev(8, 16),
         "Samsung SSD 870 EVO 1TB (SATA, 3.0 Gbps)",
         {{}},
         {Bus::Ata}},
        {"nvme_narrow_link",
         "ext4",
         "/dev/nvme0n1p2",
         makedev(259, 2),
         "Samsung SSD 970 EVO Plus 1TB (NVMe, PCIe 3.0 ×2 / ×4)",
         {{"nvme0n1p2"}},
         {Bus::Nvme}},
        // virtio's vendor is a PCI number: no maker, the disk's name instead.
        {"lvm_two_disks",
         "xfs",
         "/dev/mapper/vg-data",
         makedev(253, 0),
         "vdb (virtio) + vdc (virtio)",
         {{"dm-0 (vg-data)", "vdb1"}, {"dm-0 (vg-data)"}},
         {Bus::Virtio, Bus::Virtio}},
        // fuseblk (exfat-fuse here): the files' device number is FUSE's own; the source names the card.
        {"sd_card", "fuseblk", "/dev/mmcblk0p1", makedev(0, 57), "SanDisk SD64G (SD)", {{"mmcblk0p1"}}, {Bus::Mmc}},
        // btrfs: an anonymous device number; its devices are found by the source among them.
        {"btrfs_two_disks",
         "btrfs",
         "/dev/sdb",
         makedev(0, 48),
         "WDC WD40EFRX-68N32N0 (SATA) + ST4000VN008-2DR166 (SATA)",
         {{"sda1"}, {}},
         {Bus::Ata, Bus::Ata}},
        // A loop-mounted image whose backing file is not on this machine: the image by its name.
        {"loop_image_on_virtio",
         "ext4",
         "/dev/loop0",
         makedev(7, 0),
         "イメージ fs.img (loop0)",
         {{"loop0: /srv/images/fs.img"}},
         {Bus::Loop}},
    };
    return all;
}

}  // namespace

TEST(DriveFixture, FollowsEachFileSystemDownToItsDisks) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.tree);
        const DriveEnd end = lookUp(c);
        EXPECT_EQ(end.kind, EndKind::Disks);
        EXPECT_EQ(end.fileSystem, c.type);
        EXPECT_EQ(driveText(end), c.text);
        ASSERT_EQ(end.disks.size(), c.through.size());
        for (std::size_t i = 0; i < end.disks.size(); ++i) {
            EXPECT_EQ(end.disks[i].through, c.through[i]);
            EXPECT_EQ(end.disks[i].bus, c.buses[i]);
        }
    }
}

// The window's toolkit sets the C library's locale from the user's: sysfs still writes "3.0 Gbps"
// and "8.0 GT/s", and the link keeps its point ("1.5 Gbps" is a name, not an amount).
TEST(DriveFixture, RatesReadAndWrittenUnderADecimalCommaLocale) {
    const testsupport::DecimalCommaLocale german;
    if (!german.active()) GTEST_SKIP() << german.reason();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.tree);
        EXPECT_EQ(driveText(lookUp(c)), c.text);
    }
    EXPECT_DOUBLE_EQ(lookUp(cases()[2]).disks.at(0).link.value().bitsPerSecond, 3e9);
    EXPECT_EQ(usbLink(1.5, 1).text, "1.5 Mbps");
}

TEST(DriveFixture, DiskFacts) {
    const DriveEnd stick = lookUp(cases()[0]);
    ASSERT_EQ(stick.disks.size(), 1u);
    const Disk& disk = stick.disks[0];
    EXPECT_EQ(disk.name, "sda");
    EXPECT_EQ(disk.vendor, "SanDisk");
    EXPECT_EQ(disk.model, "Ultra");
    EXPECT_EQ(disk.removable, true);
    EXPECT_EQ(disk.rotational, false);
    EXPECT_EQ(disk.capacityBytes, 60063744ull * 512);

    const DriveEnd lvm = lookUp(cases()[4]);
    ASSERT_EQ(lvm.disks.size(), 2u);
    EXPECT_EQ(lvm.disks[0].vendor, std::nullopt);
    EXPECT_EQ(lvm.disks[0].rotational, true);
}

TEST(DriveFixture, FingerprintsAreShortStableDistinctAndHideTheSerial) {
    std::vector<std::string> seen;
    for (const Case& c : cases())
        for (const Disk& disk : lookUp(c).disks) {
            SCOPED_TRACE(std::string(c.tree) + " " + disk.name);
            EXPECT_EQ(disk.fingerprint.size(), 16u);
            EXPECT_EQ(disk.fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
            for (const std::string& other : seen) EXPECT_NE(disk.fingerprint, other);
            seen.push_back(disk.fingerprint);
        }
    // Again: the same.
    EXPECT_EQ(lookUp(cases()[3]).disks.at(0).fingerprint, seen[3]);
}

TEST(DriveFixture, LinksAsTheKernelReportsThem) {
    {
        SCOPED_TRACE("USB 3 stick in a USB 2 port: the port's SuperSpeed peer");
        const Link link = lookUp(cases()[0]).disks.at(0).link.value();
        EXPECT_DOUBLE_EQ(link.bitsPerSecond, 480e6);
        EXPECT_DOUBLE_EQ(link.payloadBitsPerSecond, 13 * 512 * 8 * 8000.0);
        EXPECT_TRUE(link.usb3DeviceOnUsb2);
        EXPECT_TRUE(link.narrowed);
    }
    {
        SCOPED_TRACE("USB 1.1, no BOS, no peer: nothing said");
        const Link link = lookUp(cases()[1]).disks.at(0).link.value();
        EXPECT_DOUBLE_EQ(link.payloadBitsPerSecond, 19 * 64 * 8 * 1000.0);
        EXPECT_FALSE(link.usb3DeviceOnUsb2);
        EXPECT_FALSE(link.narrowed);
    }
    {
        SCOPED_TRACE("SATA 3.0 of 6.0");
        const Link link = lookUp(cases()[2]).disks.at(0).link.value();
        EXPECT_DOUBLE_EQ(link.bitsPerSecond, 3e9);
        EXPECT_DOUBLE_EQ(link.payloadBitsPerSecond, 2.4e9);
        EXPECT_EQ(link.maxBitsPerSecond, 6e9);
        EXPECT_TRUE(link.narrowed);
    }
    {
        SCOPED_TRACE("NVMe ×2 of ×4");
        const Link link = lookUp(cases()[3]).disks.at(0).link.value();
        EXPECT_DOUBLE_EQ(link.bitsPerSecond, 16e9);
        EXPECT_DOUBLE_EQ(link.payloadBitsPerSecond, 16e9 * 128 / 130);
        EXPECT_EQ(link.maxBitsPerSecond, 32e9);
        EXPECT_TRUE(link.narrowed);
    }
    // Where the kernel gives no link (virtio, an SD card, a SATA port without its link folder): none.
    EXPECT_FALSE(lookUp(cases()[4]).disks.at(0).link);
    EXPECT_FALSE(lookUp(cases()[5]).disks.at(0).link);
    EXPECT_FALSE(lookUp(cases()[6]).disks.at(0).link);
}

// The loop image's tree with its backing file made real: a file beside the tree, whose device
// number the tree gives to the virtio disk's partition. The line names the disk and then the
// image, its name quoted where it holds a control character.
TEST(DriveFixture, LoopImageSaysItIsAnImageOnTheDiskUnderIt) {
    const struct {
        const char* image;
        const char* text;
    } images[] = {
        {"fs.img", "vda (virtio) 上のイメージ fs.img"},
        {"fs\033[2J.img", "vda (virtio) 上のイメージ $'fs\\033[2J.img'"},
    };
    for (const auto& row : images) {
        SCOPED_TRACE(row.text);
        const testsupport::TempDir dir;
        const std::string tree = dir / "sys", image = dir / row.image;
        std::filesystem::copy(kFixtures + "loop_image_on_virtio", tree,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        testsupport::writeFile(image, "");
        testsupport::writeFile(tree + "/devices/virtual/block/loop0/loop/backing_file", image + "\n");
        struct stat status {};
        ASSERT_EQ(::stat(image.c_str(), &status), 0);
        const std::string number = std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
        if (::access(("/sys/dev/block/" + number).c_str(), F_OK) != 0)
            GTEST_SKIP() << "the temporary folder is on no block device";
        std::filesystem::create_symlink("../../devices/pci0000:00/0000:00:03.0/virtio1/block/vda/vda1",
                                        tree + "/dev/block/" + number);
        MountEntry mount;
        mount.type = "ext4";
        mount.source = "/dev/loop0";
        const DriveEnd end = driveEndOf(mount, makedev(7, 0), tree);
        EXPECT_EQ(driveText(end), row.text);
        ASSERT_EQ(end.disks.size(), 1u);
        EXPECT_EQ(end.disks[0].bus, Bus::Virtio);
        EXPECT_EQ(end.disks[0].image, image);
        EXPECT_EQ(end.disks[0].through, (std::vector<std::string>{"loop0: " + image, "vda1"}));
    }
}

TEST(DriveFixture, WhatCannotBeFoundStaysUnknown) {
    // A device number sysfs does not know, on a file system that names no device.
    const DriveEnd end = lookUp("sata_slow_link", "ext4", "rootfs", makedev(8, 99));
    EXPECT_EQ(end.kind, EndKind::Unknown);
    EXPECT_TRUE(end.disks.empty());
    EXPECT_EQ(lookUp("no_such_tree", "ext4", "/dev/sdz", makedev(8, 0)).kind, EndKind::Unknown);
}

// A read that fails is nothing, never the end of the look-up: a process that ends while its
// command line is read gives ESRCH (seen with tests starting shells beside a bindfs look-up).
// A folder where a file should be fails the same way, with EISDIR.
TEST(DriveFixture, WhatFailsToReadIsNothingAndTheSearchGoesOn) {
    const testsupport::TempDir proc;
    ::mkdir((proc / "100").c_str(), 0755);
    ::mkdir((proc / "100/cmdline").c_str(), 0755);
    ::mkdir((proc / "200").c_str(), 0755);
    testsupport::writeFile(proc / "200/cmdline", std::string("bindfs\0/srv/a\0/mnt/b/\0", 22));
    EXPECT_EQ(attributeBytes(proc / "100/cmdline"), std::nullopt);
    EXPECT_EQ(attribute(proc / "100/cmdline"), std::nullopt);
    EXPECT_EQ(fuseProgramServing("/mnt/b", proc.path().string()), "bindfs");
    EXPECT_EQ(fuseProgramServing("/mnt/c", proc.path().string()), std::nullopt);
}

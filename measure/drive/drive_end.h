#pragma once
// The drive behind one end of a copy: the disk or disks under the file system the held file or
// folder lies on, each with what it is and how it is connected; or, for a file system without a
// block device, what it is instead (memory, a FUSE program, a network share). Found from sysfs
// and the mount table, before the clock starts or after it stops, never inside.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "measure/drive/mount_table.h"
#include "measure/drive/network_share.h"

namespace measure {

enum class Bus { Usb, Ata, Nvme, Scsi, Mmc, Virtio, Loop, DeviceMapper, Md, Zram, Other };

// "usb", "sata", "nvme", "scsi", "mmc", "virtio", "loop", "dm", "md", "zram", "other": for the JSON.
const char* describe(Bus bus);
// As the drive line says it: "USB", "SATA", "NVMe", "SCSI", "SD", "virtio", "loop", ...
const char* busText(Bus bus);

// The link a disk is connected by, as the kernel reports it after negotiation.
struct Link {
    double bitsPerSecond = 0;                  // the negotiated rate: 480e6, 6e9, PCIe's per-lane rate × lanes
    std::optional<double> maxBitsPerSecond{};  // what the device and its port could do, where known
    double payloadBitsPerSecond = 0;           // the most data it can carry after its line coding
    std::string text{};                        // "480 Mbps", "6.0 Gbps", "PCIe 3.0 ×2 / ×4"
    bool usb3DeviceOnUsb2 = false;             // a SuperSpeed device on a link of 480 Mb/s or less
    bool narrowed = false;                     // below the device's maximum: fewer lanes, a slower generation
};

struct Disk {
    std::string name;                              // the kernel's: "sda", "nvme0n1", "vda", "loop3", "mmcblk0"
    std::optional<std::string> vendor{}, model{};  // trimmed; a vendor given only as a number is none
    std::string fingerprint{};                     // short and stable across runs and reboots; never the serial itself
    Bus bus = Bus::Other;
    std::optional<bool> rotational{}, removable{};
    std::optional<std::uint64_t> capacityBytes{};
    std::optional<Link> link{};
    // From the file system down to this disk: "sda1", "dm-0 (vg-data)", "md0", "loop0: /srv/disk.img".
    std::vector<std::string> through{};
    // The loop device's backing file the file system lies in ("/var/tmp/fs.img"), as the loop
    // driver names it: the disk holds the image; on the loop device itself, where the drive
    // under the image was not found.
    std::optional<std::string> image{};
};

enum class EndKind {
    Disks,    // on block devices: `disks`
    Memory,   // tmpfs, ramfs
    Fuse,     // a FUSE program without a block device: `detail` is its subtype ("bindfs")
    Network,  // NFS, CIFS/SMB, sshfs, ...: `detail` is the mount's source, `share` what is known of it
    Overlay,  // an overlay whose upper layer could not be followed
    Unknown,  // nothing could be found
};

struct DriveEnd {
    EndKind kind = EndKind::Unknown;
    std::vector<Disk> disks{};  // for Disks: every disk under it (btrfs over two: both)
    std::string fileSystem{};   // the mount's type: "ext4", "tmpfs", "fuse.bindfs", "nfs4"
    // See EndKind. A network end's source as the mount table gives it ("nas:/export",
    // "me@host:/srv"): what the history and the metrics know the share by, unchanged.
    std::string detail{};
    std::optional<ShareFacts> share{};  // of an NFS, SMB or sshfs end
};

// "memory", "fuse", "network", "overlay", "unknown"; nothing for Disks: for the JSON.
const char* describe(EndKind kind);

// The drive line's text after its caption: "SanDisk Ultra (USB, 480 Mbps)", "メモリ (tmpfs)",
// "nas:/export (NFS 4.2, rsize 1 MiB)" (see shareText), "bindfs (FUSE)"; where nothing is known of a disk, its name
// alone
// ("vdb"); a loop-mounted image after the disk it lies on, "vda (virtio) 上のイメージ fs.img", or
// where that disk is not found, "イメージ fs.img (loop3)". Disks under one file system are joined
// by " + ".
std::string driveText(const DriveEnd& end);

// The drive behind the file system mounted as `mount` whose files have the device number
// `device` (st_dev), read from the sysfs under `sysRoot`: the look-up after the descriptor has
// told those two. An overlay's upper layer and a loop device's backing file are opened to follow
// them, on this machine; the device nodes under /dev are asked only when `sysRoot` is "/sys".
DriveEnd driveEndOf(const MountEntry& mount, dev_t device, const std::string& sysRoot = "/sys");

// Finds the drive behind a held descriptor. Never throws, and never looks at any mount but the
// descriptor's own and what the kernel names under it, so that a dead network mount elsewhere
// cannot hold it up; what cannot be read stays unknown.
class DriveLookup {
public:
    virtual ~DriveLookup() = default;
    virtual DriveEnd lookUp(int fd) = 0;
};

// The real one: sysfs under `sysRoot` and the mount table at `mountInfo`.
class SystemDrives : public DriveLookup {
public:
    explicit SystemDrives(std::string sysRoot = "/sys", std::string mountInfo = "/proc/self/mountinfo");
    DriveEnd lookUp(int fd) override;

private:
    std::string sysRoot_, mountInfo_;
};

}  // namespace measure

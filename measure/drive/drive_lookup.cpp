#include "measure/drive/drive_end.h"

#include <exception>
#include <utility>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "measure/copy/unique_fd.h"
#include "measure/drive/block_chain.h"
#include "measure/drive/disk_facts.h"
#include "measure/drive/fingerprint.h"
#include "measure/drive/fuse_kinds.h"
#include "measure/drive/fuse_program.h"
#include "measure/drive/network_share.h"
#include "measure/drive/sysfs_tree.h"

namespace measure {
namespace {

// An overlay on a loop image on an overlay … ends here.
constexpr int kDeepest = 4;

struct Places {
    std::string sysRoot, mountInfo;
    bool realMachine() const { return sysRoot == "/sys"; }
};

DriveEnd endBelow(const MountEntry& mount, dev_t device, const Places& places, int depth);

DriveEnd endAtDescriptor(int fd, const Places& places, int depth) {
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &status) != 0) return {};
    const std::optional<MountEntry> mount = mountOf(fd, places.mountInfo);
    return endBelow(mount.value_or(MountEntry{}), makedev(status.stx_dev_major, status.stx_dev_minor), places, depth);
}

// What a path on this machine lies on: an overlay's upper layer, a loop device's backing file.
DriveEnd endAtPath(const std::string& path, const Places& places, int depth) {
    if (depth > kDeepest) return {};
    const UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!fd) return {};
    return endAtDescriptor(fd.get(), places, depth);
}

std::string blockFolderOf(dev_t device, const Places& places) {
    return resolved(places.sysRoot + "/dev/block/" + std::to_string(major(device)) + ":" +
                    std::to_string(minor(device)));
}

// The device a mount names as its source ("/dev/sdb1", "/dev/mapper/vg-data"), as named in sysfs.
std::string sourceName(const MountEntry& mount, const Places& places) {
    if (mount.source.rfind("/dev/", 0) != 0) return "";
    const std::string real = places.realMachine() ? resolved(mount.source) : "";
    return baseName(real.empty() ? mount.source : real);
}

// btrfs gives its files an anonymous device number: its devices are listed under its fsid, in
// the folder whose devices include the mount's source.
std::vector<std::string> btrfsDevices(const MountEntry& mount, const Places& places) {
    const std::string source = sourceName(mount, places);
    if (source.empty()) return {};
    const std::string top = places.sysRoot + "/fs/btrfs/";
    for (const std::string& fsid : entriesOf(top)) {
        const std::string devices = top + fsid + "/devices/";
        std::vector<std::string> folders;
        bool ours = false;
        for (const std::string& name : entriesOf(devices)) {
            const std::string folder = resolved(devices + name);
            ours = ours || name == source || attribute(folder + "/dm/name") == source;
            if (!folder.empty()) folders.push_back(folder);
        }
        if (ours) return folders;
    }
    return {};
}

// Where the backing file cannot be opened (deleted, in another mount namespace): the device it
// was on, as the loop driver keeps it.
dev_t loopBackingDevice(const std::string& loopName, const Places& places) {
    if (!places.realMachine()) return 0;
    const UniqueFd fd(::open(("/dev/" + loopName).c_str(), O_RDONLY | O_CLOEXEC));
    struct loop_info64 info {};
    if (!fd || ::ioctl(fd.get(), LOOP_GET_STATUS64, &info) != 0) return 0;
    return static_cast<dev_t>(info.lo_device);
}

// A loop device: the drive under its backing file, with the loop in its `through`; the loop
// alone where that drive is not found.
void addLoop(const ChainEnd& end, const Places& places, int depth, std::vector<Disk>& disks) {
    const std::string name = baseName(end.folder);
    const std::string backing = end.backingFile.value_or("");
    std::vector<std::string> through = end.through;
    through.push_back(backing.empty() ? name : name + ": " + backing);
    DriveEnd under;
    if (!backing.empty()) under = endAtPath(backing, places, depth + 1);
    if (under.kind != EndKind::Disks && depth < kDeepest)
        if (const dev_t device = loopBackingDevice(name, places); device != 0)
            under = endBelow(MountEntry{}, device, places, depth + 1);
    if (under.kind == EndKind::Disks && !under.disks.empty()) {
        for (Disk& disk : under.disks) {
            disk.through.insert(disk.through.begin(), through.begin(), through.end());
            // The image, not the whole drive: another image on it is another disk.
            disk.fingerprint = fingerprintOf({"loop", backing, disk.fingerprint});
            // The file system lies in this image, whatever image lay under it.
            if (!backing.empty()) disk.image = backing;
            disks.push_back(std::move(disk));
        }
        return;
    }
    Disk loop = diskAt(places.sysRoot, end.folder);
    loop.through = through;
    if (!backing.empty()) {
        loop.fingerprint = fingerprintOf({"loop", backing});
        loop.image = backing;
    }
    disks.push_back(std::move(loop));
}

DriveEnd disksBelow(const std::vector<std::string>& folders, const Places& places, int depth) {
    DriveEnd end;
    for (const std::string& folder : folders)
        for (const ChainEnd& chainEnd : chainBelow(folder)) {
            if (chainEnd.backingFile || baseName(chainEnd.folder).rfind("loop", 0) == 0) {
                addLoop(chainEnd, places, depth, end.disks);
            } else {
                Disk disk = diskAt(places.sysRoot, chainEnd.folder);
                disk.through = chainEnd.through;
                end.disks.push_back(std::move(disk));
            }
        }
    if (!end.disks.empty()) end.kind = EndKind::Disks;
    return end;
}

DriveEnd endBelow(const MountEntry& mount, dev_t device, const Places& places, int depth) {
    DriveEnd end;
    const std::string& type = mount.type;
    if (type == "tmpfs" || type == "ramfs" || type == "devtmpfs") {
        end.kind = EndKind::Memory;
    } else if (isNetworkFileSystem(type)) {
        end.kind = EndKind::Network;
        end.detail = mount.source;
        end.share = shareFactsOf(mount);
    } else if (type == "fuse" || type.rfind("fuse.", 0) == 0) {
        // A FUSE program's files: on a server, or wherever the program keeps them.
        std::optional<std::string> program;
        std::string source = mount.source;
        if (type != "fuse") {
            program = type.substr(5);
        } else if ((program = subtypeInSource(source))) {
            source.erase(0, program->size() + 1);
        } else if (places.realMachine()) {
            program = fuseProgramServing(mount.point);
        }
        const bool network = program && fuseKindOf("fuse." + *program) == FuseKind::Network;
        end.kind = network ? EndKind::Network : EndKind::Fuse;
        end.detail = network || !program ? source : *program;
        if (network) {
            MountEntry named = mount;
            named.type = "fuse." + *program;
            named.source = source;
            end.share = shareFactsOf(named);
        }
    } else if (type == "overlay") {
        const std::optional<std::string> upper = superOption(mount, "upperdir");
        // The upper layer takes every write: the end is what it lies on.
        if (upper) end = endAtPath(*upper, places, depth + 1);
        if (end.kind != EndKind::Unknown) return end;
        end = {};
        end.kind = EndKind::Overlay;
    } else {
        std::vector<std::string> folders;
        if (const std::string folder = blockFolderOf(device, places); !folder.empty()) folders.push_back(folder);
        if (folders.empty() && type == "btrfs") folders = btrfsDevices(mount, places);
        // fuseblk and others whose files carry no block device's number: the source names it.
        if (folders.empty())
            if (const std::string source = sourceName(mount, places); !source.empty())
                if (const std::string folder = resolved(places.sysRoot + "/class/block/" + source); !folder.empty())
                    folders.push_back(folder);
        end = disksBelow(folders, places, depth);
    }
    end.fileSystem = type;
    return end;
}

}  // namespace

DriveEnd driveEndOf(const MountEntry& mount, dev_t device, const std::string& sysRoot) {
    try {
        return endBelow(mount, device, {sysRoot, "/proc/self/mountinfo"}, 0);
    } catch (...) {
        DriveEnd end;
        end.fileSystem = mount.type;
        return end;
    }
}

SystemDrives::SystemDrives(std::string sysRoot, std::string mountInfo)
    : sysRoot_(std::move(sysRoot)), mountInfo_(std::move(mountInfo)) {}

DriveEnd SystemDrives::lookUp(int fd) {
    try {
        return endAtDescriptor(fd, {sysRoot_, mountInfo_}, 0);
    } catch (...) {
        return {};
    }
}

}  // namespace measure

#include "measure/drive/drive_end.h"

#include "measure/drive/sysfs_tree.h"
#include "measure/text/messages.h"
#include "measure/text/shell_quoted.h"

namespace measure {
namespace {

// The buses a person can see and plug: said in the drive line; loop, dm and the like say
// nothing beyond the disk's own name.
bool physical(Bus bus) {
    return bus == Bus::Usb || bus == Bus::Ata || bus == Bus::Nvme || bus == Bus::Scsi || bus == Bus::Mmc ||
           bus == Bus::Virtio;
}

std::string diskText(const Disk& disk) {
    std::string label;
    if (disk.vendor && disk.model)
        // Many models begin with their maker's name already.
        label = disk.model->rfind(*disk.vendor, 0) == 0 ? *disk.model : *disk.vendor + " " + *disk.model;
    else if (disk.model)
        label = *disk.model;
    else if (disk.vendor)
        label = *disk.vendor;
    else
        label = disk.name;
    std::string brackets;
    if (physical(disk.bus)) brackets = busText(disk.bus);
    if (disk.link && !disk.link->text.empty()) brackets += (brackets.empty() ? "" : ", ") + disk.link->text;
    const std::string text = brackets.empty() ? label : label + " (" + brackets + ")";
    if (!disk.image) return text;
    // The image's own name is what tells it from the disk; its folder is in `through`.
    const std::string image = shellQuoted(baseName(*disk.image));
    if (disk.bus == Bus::Loop) return messages::kImageAlone + image + " (" + disk.name + ")";
    return text + messages::kImageOnDrive + image;
}

}  // namespace

const char* describe(Bus bus) {
    // There is no default label, so that a compiler can warn when a new bus is not handled; Other
    // leaves the switch for the last line.
    switch (bus) {
    case Bus::Usb: return "usb";
    case Bus::Ata: return "sata";
    case Bus::Nvme: return "nvme";
    case Bus::Scsi: return "scsi";
    case Bus::Mmc: return "mmc";
    case Bus::Virtio: return "virtio";
    case Bus::Loop: return "loop";
    case Bus::DeviceMapper: return "dm";
    case Bus::Md: return "md";
    case Bus::Zram: return "zram";
    case Bus::Other: break;
    }
    return "other";
}

const char* busText(Bus bus) {
    switch (bus) {
    case Bus::Usb: return "USB";
    case Bus::Ata: return "SATA";
    case Bus::Nvme: return "NVMe";
    case Bus::Scsi: return "SCSI";
    case Bus::Mmc: return "SD";
    case Bus::Virtio: return "virtio";
    case Bus::Loop: return "loop";
    case Bus::DeviceMapper: return "device-mapper";
    case Bus::Md: return "md RAID";
    case Bus::Zram: return "zram";
    case Bus::Other: break;
    }
    return "other";
}

const char* describe(EndKind kind) {
    switch (kind) {
    case EndKind::Disks: return "";
    case EndKind::Memory: return "memory";
    case EndKind::Fuse: return "fuse";
    case EndKind::Network: return "network";
    case EndKind::Overlay: return "overlay";
    case EndKind::Unknown: break;
    }
    return "unknown";
}

std::string driveText(const DriveEnd& end) {
    switch (end.kind) {
    case EndKind::Disks: {
        std::string text;
        for (const Disk& disk : end.disks) text += (text.empty() ? "" : " + ") + diskText(disk);
        return text;
    }
    case EndKind::Memory: return "メモリ (" + end.fileSystem + ")";
    case EndKind::Fuse: return end.detail + " (FUSE)";
    case EndKind::Network: {
        if (end.share && !end.share->server.empty()) return shareText(*end.share, end.fileSystem);
        // A share whose source could not be split (or a run kept before it was): the source, and
        // without a protocol version the type, "host:/home (fuse.rclone)".
        const std::string how = end.share && end.share->protocol ? *end.share->protocol : end.fileSystem;
        return how.empty() ? end.detail : end.detail + " (" + how + ")";
    }
    case EndKind::Overlay: return "overlay";
    case EndKind::Unknown: break;
    }
    return end.fileSystem;
}

}  // namespace measure

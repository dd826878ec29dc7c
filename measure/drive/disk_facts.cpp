/*
 * Gathers what sysfs tells about one disk: its bus, maker, model, size, serial and link. The bus
 * is settled first, from the disk's name and path, because it decides where the maker and model
 * are read, whether a USB device is looked for and how the link is found. Facts that can't be read
 * stay unset instead of failing the whole, and the fingerprint is made once vendor, model, serial
 * and capacity have been tried.
 */
#include "measure/drive/disk_facts.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "measure/drive/fingerprint.h"
#include "measure/drive/link_speed.h"
#include "measure/drive/sysfs_tree.h"

namespace measure {
namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Accepts unsigned digits, or hex digits after a 0x prefix: "12" and "0x1af4" pass, while "",
// "0x", "-1" and "1af4" do not.
bool isNumber(const std::string& text) {
    std::size_t at = startsWith(text, "0x") || startsWith(text, "0X") ? 2 : 0;
    if (at >= text.size()) return false;
    const bool hex = at == 2;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) return false;
    }
    return true;
}

// A maker's name, not a PCI vendor number (virtio's 0x1af4) nor libata's "ATA" put in for every
// SATA drive.
std::optional<std::string> vendorName(std::optional<std::string> vendor) {
    if (vendor && (isNumber(*vendor) || *vendor == "ATA")) return std::nullopt;
    return vendor;
}

// SD cards name their maker by a number only; the common ones.
std::optional<std::string> sdMaker(const std::optional<std::string>& manfid) {
    if (!manfid) return std::nullopt;
    static constexpr std::array<std::pair<unsigned long, const char*>, 6> kMakers = {{
        {0x02, "Toshiba"},
        {0x03, "SanDisk"},
        {0x1b, "Samsung"},
        {0x28, "Lexar"},
        {0x41, "Kingston"},
        {0x74, "Transcend"},
    }};
    // Base 16 takes the text with or without its prefix, so "0x000003" gives 3 and SanDisk. Text
    // that is no number gives 0, which is not in the table.
    const unsigned long id = std::strtoul(manfid->c_str(), nullptr, 16);
    for (const auto& [number, name] : kMakers)
        if (number == id) return std::string(name);
    return std::nullopt;
}

std::optional<std::uint64_t> unsignedAt(const std::string& path) {
    const std::optional<std::string> text = attribute(path);
    if (!text || !isNumber(*text) || startsWith(*text, "0x")) return std::nullopt;
    return std::strtoull(text->c_str(), nullptr, 10);
}

// An unreadable flag stays apart from a false one, so a disk of unknown kind is not reported as
// non-rotational.
std::optional<bool> flagAt(const std::string& path) {
    const std::optional<std::uint64_t> value = unsignedAt(path);
    if (!value) return std::nullopt;
    return *value != 0;
}

// The unit serial number page (80h): a 4-byte header, then the serial in ASCII, blank-padded.
std::optional<std::string> serialFromVpd(const std::optional<std::string>& page) {
    if (!page || page->size() <= 4) return std::nullopt;
    // The length is given because the last blank is a NUL, at which a plain literal would end.
    static const std::string kBlanks(" \t\n\r\0", 5);
    const std::string serial = page->substr(4);
    const std::size_t first = serial.find_first_not_of(kBlanks);
    if (first == std::string::npos) return std::nullopt;
    // The last non-blank is certain to exist, as the first was found: "  AB12 " after the header
    // gives "AB12".
    return serial.substr(first, serial.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

// The order decides. Virtual devices are known by name, before the path is looked at. SCSI comes
// last of the path tests because USB, SATA and virtio disks can also have host and target folders
// above them; tested earlier, it would claim them.
Bus busOf(const std::string& name, const std::string& devicePath) {
    if (startsWith(name, "loop")) return Bus::Loop;
    if (startsWith(name, "dm-")) return Bus::DeviceMapper;
    if (startsWith(name, "zram")) return Bus::Zram;
    if (startsWith(name, "md") && name.size() > 2 && ((name[2] >= '0' && name[2] <= '9') || name[2] == '_'))
        return Bus::Md;
    const std::vector<std::string> segments = segmentsOf(devicePath);
    const auto any = [&segments](auto&& test) {
        for (const std::string& segment : segments)
            if (test(segment)) return true;
        return false;
    };
    if (any([](const std::string& s) { return startsWith(s, "usb"); })) return Bus::Usb;
    if (any([](const std::string& s) { return startsWith(s, "nvme"); })) return Bus::Nvme;
    // The digits after "ata" are required, so "ata1" counts but "ata_port" does not.
    if (any([](const std::string& s) { return startsWith(s, "ata") && s.size() > 3 && isNumber(s.substr(3)); }))
        return Bus::Ata;
    if (any([](const std::string& s) { return startsWith(s, "mmc"); })) return Bus::Mmc;
    if (any([](const std::string& s) { return startsWith(s, "virtio"); })) return Bus::Virtio;
    if (any([](const std::string& s) { return startsWith(s, "target") || startsWith(s, "host"); })) return Bus::Scsi;
    return Bus::Other;
}

Disk diskAt(const std::string& sysRoot, const std::string& diskFolder) {
    Disk disk;
    disk.name = baseName(diskFolder);
    const std::string device = resolved(diskFolder + "/device");
    // The root is cut off so that a folder name within it can't pass for a bus. It is cut by
    // length alone, so the disk's folder must begin with that root; the minimum keeps substr from
    // throwing on a shorter path.
    const std::string inside = diskFolder.substr(std::min(diskFolder.size(), sysRoot.size()));
    disk.bus = busOf(disk.name, inside);

    if (disk.bus == Bus::Mmc) {
        disk.vendor = sdMaker(attribute(device + "/manfid"));
        disk.model = attribute(device + "/name");
    } else if (!device.empty()) {
        disk.vendor = vendorName(attribute(device + "/vendor"));
        disk.model = attribute(device + "/model");
    }
    disk.rotational = flagAt(diskFolder + "/queue/rotational");
    disk.removable = flagAt(diskFolder + "/removable");
    // Sysfs counts in units of 512 bytes whatever the disk's own block size: 1000215216 sectors
    // are 512110190592 bytes.
    if (const std::optional<std::uint64_t> sectors = unsignedAt(diskFolder + "/size"))
        disk.capacityBytes = *sectors * 512;

    const std::string usbDevice = disk.bus == Bus::Usb ? usbDeviceAbove(device.empty() ? diskFolder : device) : "";
    // Each source is tried only if those before gave nothing. The serial found goes into the
    // fingerprint, so a changed order can give the same disk another one.
    std::optional<std::string> serial = attribute(diskFolder + "/serial");   // virtio
    if (!serial && !device.empty()) serial = attribute(device + "/serial");  // NVMe, SD
    if (!serial && !usbDevice.empty()) serial = attribute(usbDevice + "/serial");
    if (!serial && !device.empty()) serial = serialFromVpd(attributeBytes(device + "/vpd_pg80"));
    if (!serial && !device.empty()) serial = attribute(device + "/wwid");
    // Without a serial, where it sits identifies it best: its device path (a virtio disk's PCI slot).
    const std::string identity =
        serial ? *serial : (device.empty() ? inside : device.substr(std::min(device.size(), sysRoot.size())));
    // Missing facts go in as empty text or 0, so each value keeps its place in the list. A fact
    // that becomes readable later therefore changes what is fingerprinted.
    disk.fingerprint = fingerprintOf(
        {disk.vendor.value_or(""), disk.model.value_or(""), identity, std::to_string(disk.capacityBytes.value_or(0))});

    if (disk.bus == Bus::Usb && !usbDevice.empty()) {
        disk.link = usbLinkAt(usbDevice);
    } else if (disk.bus == Bus::Ata) {
        disk.link = sataLinkOf(sysRoot, diskFolder);
    } else if (disk.bus == Bus::Nvme) {
        // The disk's device is normally its controller, whose own device is the PCI function. For
        // a multipath disk the first path listed stands for all, and its parent folder is taken as
        // the controller.
        std::string function = resolved(device + "/device");
        // A multipath disk hangs off its NVMe subsystem; its paths lie under the controllers.
        if (const std::vector<std::string> paths = entriesOf(diskFolder + "/multipath");
            function.empty() && !paths.empty())
            function = resolved(parentOf(resolved(diskFolder + "/multipath/" + paths.front())) + "/device");
        if (!function.empty()) disk.link = pcieLinkAt(function);
    }
    return disk;
}

}  // namespace measure

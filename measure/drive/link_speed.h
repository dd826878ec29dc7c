#pragma once
// The link a disk is connected by, read where the kernel reports it: the USB device's speed and
// lanes, the ATA link's negotiated rate, the PCIe function's current and maximum link. Each rate
// also says what it can carry after its line coding and framing.
#include <optional>
#include <string>

#include "measure/drive/drive_end.h"

namespace measure {

// USB at the rate the kernel's `speed` gives in Mb/s (1.5, 12, 480, 5000, 10000, 20000), over
// `lanes` (a 10000 over two lanes is two of 5 Gb/s).
Link usbLink(double megabitsPerSecond, int lanes);
// Whether a BOS descriptor set (bos_descriptors) lists a SuperSpeed USB device capability.
bool superSpeedInBos(const std::string& bos);
// The USB device `path` lies in or under (the folder with `speed` and `idVendor`); empty where none.
std::string usbDeviceAbove(std::string path);
// The USB device folder's link.
std::optional<Link> usbLinkAt(const std::string& usbDevice);

// SATA at `gigabits` (1.5, 3.0, 6.0), the drive's own maximum where known.
Link sataLink(double gigabits, std::optional<double> maxGigabits);
// The fastest SATA rate in b/s a drive's IDENTIFY data (the `id` attribute: 256 words in hex)
// claims in word 76; nothing where it says none.
std::optional<double> sataMaxFromIdentify(const std::string& identify);
// The SATA link of the disk at `diskFolder` (resolved, under `sysRoot`): from its ata port.
std::optional<Link> sataLinkOf(const std::string& sysRoot, const std::string& diskFolder);

// PCIe at `gigatransfers` per lane over `width` lanes, with the function's maximum where known.
std::optional<Link> pcieLink(double gigatransfers, int width, std::optional<double> maxGigatransfers,
                             std::optional<int> maxWidth);
// The PCI function's folder (current_link_speed, current_link_width, max_…).
std::optional<Link> pcieLinkAt(const std::string& pciFunction);

}  // namespace measure

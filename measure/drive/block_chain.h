#pragma once
// From the block device a file system is on down to the disks it is made of: a partition to its
// disk, device-mapper (LVM, dm-crypt) and md RAID to every device under them. A loop device
// ends the chain here; what its backing file lies on is the look-up's to find.
#include <optional>
#include <string>
#include <vector>

namespace measure {

struct ChainEnd {
    std::string folder;                      // the block folder in sysfs, resolved: a whole disk or a loop device
    std::vector<std::string> through;        // from the file system down: "sda1", "dm-0 (vg-data)", "md0"
    std::optional<std::string> backingFile;  // a loop device's
};

// The ends below `blockFolder` (a resolved folder under /sys/devices), each once.
std::vector<ChainEnd> chainBelow(const std::string& blockFolder);

}  // namespace measure

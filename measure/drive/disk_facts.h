#pragma once
// One whole disk as sysfs shows it: its name, maker and model, a fingerprint, the bus it hangs
// off, whether it spins or can be taken out, its size and the link it is connected by.
#include <string>

#include "measure/drive/drive_end.h"

namespace measure {

// The bus by the disk's name (loop, dm, md, zram) or else its device path in sysfs (`/usb…`,
// `nvme…`, `ataN`, `mmc…`, `virtio…`, a SCSI `host…`/`target…`).
Bus busOf(const std::string& name, const std::string& devicePath);

// The disk whose block folder is `diskFolder` (resolved, under `sysRoot`); what cannot be read
// stays unknown. `through` is left to the caller.
Disk diskAt(const std::string& sysRoot, const std::string& diskFolder);

}  // namespace measure

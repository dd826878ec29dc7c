#include "measure/drive/drive_end.h"

namespace measure {

const char* describe(Bus) { return "other"; }
const char* busText(Bus) { return "other"; }
const char* describe(EndKind kind) {
    switch (kind) {
    case EndKind::Disks: return "disks";
    case EndKind::Memory: return "memory";
    case EndKind::Fuse: return "fuse";
    case EndKind::Network: return "network";
    case EndKind::Overlay: return "overlay";
    case EndKind::Unknown: break;
    }
    return "unknown";
}
std::string driveText(const DriveEnd& end) { return end.disks.empty() ? std::string() : end.disks.front().name; }

SystemDrives::SystemDrives(std::string sysRoot, std::string mountInfo)
    : sysRoot_(std::move(sysRoot)), mountInfo_(std::move(mountInfo)) {}

DriveEnd SystemDrives::lookUp(int) { return {}; }

}  // namespace measure

#include "measure/drive/link_speed.h"

#include "measure/drive/sysfs_tree.h"
#include "measure/text/fixed_number.h"

namespace measure {
namespace {

// "1.5", "12", "5": a point whatever the locale, as USB's rates are named.
std::string rate(double value) { return fixedNumber(value, value == double(long(value)) ? 0 : 1); }

std::string rateText(double megabits) {
    return megabits < 1000 ? rate(megabits) + " Mbps" : rate(megabits / 1000) + " Gbps";
}

// A port whose peer lies on a SuperSpeed hub: the same connector has a USB 3 side.
bool superSpeedPeer(const std::string& usbDevice) {
    const std::string peer = resolved(usbDevice + "/port/peer");
    if (peer.empty()) return false;
    const std::string hub = usbDeviceAbove(parentOf(peer));
    const std::optional<double> speed = leadingNumber(attribute(hub + "/speed"));
    return speed && *speed >= 5000;
}

}  // namespace

std::string usbDeviceAbove(std::string path) {
    for (; path.size() > 1; path = parentOf(path))
        if (present(path + "/speed") && present(path + "/idVendor")) return path;
    return "";
}

Link usbLink(double megabits, int lanes) {
    if (lanes < 1) lanes = 1;
    Link link;
    link.bitsPerSecond = megabits * 1e6;
    link.text = rateText(megabits);
    if (megabits <= 1.5) {
        link.payloadBitsPerSecond = link.bitsPerSecond;  // low speed: no bulk transfers to count
    } else if (megabits <= 12) {
        link.payloadBitsPerSecond = 19 * 64 * 8 * 1000.0;  // 19 bulk packets of 64 bytes a 1 ms frame
    } else if (megabits <= 480) {
        link.payloadBitsPerSecond = 13 * 512 * 8 * 8000.0;  // 13 of 512 bytes a 125 µs microframe
    } else {
        const double lane = megabits / lanes;
        const double coding = lane <= 5000 ? 8.0 / 10 : 128.0 / 132;
        link.payloadBitsPerSecond = lane * 1e6 * coding * lanes;
        if (lanes > 1) link.text += " (" + std::to_string(lanes) + " × " + rate(lane / 1000) + ")";
    }
    return link;
}

bool superSpeedInBos(const std::string& bos) {
    // The BOS descriptor (5 bytes, type 0x0F, total length in bytes 2..3), then device
    // capability descriptors (type 0x10) with the capability's type in their third byte.
    if (bos.size() < 5 || static_cast<unsigned char>(bos[1]) != 0x0F) return false;
    std::size_t at = static_cast<unsigned char>(bos[0]);
    while (at + 3 <= bos.size()) {
        const std::size_t length = static_cast<unsigned char>(bos[at]);
        if (length < 3) return false;
        if (static_cast<unsigned char>(bos[at + 1]) == 0x10 && static_cast<unsigned char>(bos[at + 2]) == 0x03)
            return true;
        at += length;
    }
    return false;
}

std::optional<Link> usbLinkAt(const std::string& usbDevice) {
    const std::optional<double> speed = leadingNumber(attribute(usbDevice + "/speed"));
    if (!speed || *speed <= 0) return std::nullopt;
    const std::optional<double> lanes = leadingNumber(attribute(usbDevice + "/rx_lanes"));
    Link link = usbLink(*speed, lanes ? int(*lanes) : 1);
    if (*speed <= 480) {
        // A SuperSpeed device reports its capability even when it came up on the USB 2 wires. Only
        // where the kernel has no BOS file, the port's peer: a USB 3 connector the device did not use.
        const std::optional<std::string> bos = attributeBytes(usbDevice + "/bos_descriptors");
        link.usb3DeviceOnUsb2 = bos && !bos->empty() ? superSpeedInBos(*bos) : superSpeedPeer(usbDevice);
        if (link.usb3DeviceOnUsb2) {
            link.maxBitsPerSecond = 5e9;
            link.narrowed = true;
        }
    }
    return link;
}

}  // namespace measure

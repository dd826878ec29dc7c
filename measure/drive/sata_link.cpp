/*
 * Works out a disk's SATA link from its place in the device tree. The folder path yields the ATA
 * port and SCSI target, from which the names of the link and device entries are built; the first
 * gives the negotiated rate, the second the IDENTIFY words with the drive's own maximum. Without a
 * port or a rate there is no link, but a missing maximum just leaves the comparison out.
 */
#include "measure/drive/link_speed.h"

#include <sstream>

#include "measure/drive/sysfs_tree.h"
#include "measure/text/fixed_number.h"

namespace measure {
namespace {

// False when nothing follows `at`, so a bare "ata" is no port; "ata2" passes from index 3.
bool digitsFrom(const std::string& text, std::size_t at) {
    if (at >= text.size()) return false;
    for (std::size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

Link sataLink(double gigabits, std::optional<double> maxGigabits) {
    Link link;
    link.bitsPerSecond = gigabits * 1e9;
    // 6.0 Gb/s on the wire leaves 4.8 Gb/s.
    link.payloadBitsPerSecond = link.bitsPerSecond * 8 / 10;  // 8b/10b
    link.text = fixedNumber(gigabits, 1) + " Gbps";
    if (maxGigabits) {
        link.maxBitsPerSecond = *maxGigabits * 1e9;
        link.narrowed = gigabits < *maxGigabits;
    }
    return link;
}

std::optional<double> sataMaxFromIdentify(const std::string& identify) {
    std::istringstream words(identify);
    std::string word;
    // Words count from 0, so 77 are read and `word` ends up holding word 76. Shorter data gives
    // nothing.
    for (int i = 0; i <= 76; ++i)
        if (!(words >> word)) return std::nullopt;
    unsigned long value = 0;
    try {
        // stoul throws on text that is not hex and on a value too large; both count as no answer.
        value = std::stoul(word, nullptr, 16);
    } catch (...) {
        return std::nullopt;
    }
    // 0 and FFFFh: the word is not reported.
    if (value == 0 || value == 0xffff) return std::nullopt;
    // A drive sets a bit for each rate it supports, so the fastest is tested first: 0x000e has
    // bits 1, 2 and 3 set and gives 6.0, not 1.5.
    if (value & (1u << 3)) return 6.0;
    if (value & (1u << 2)) return 3.0;
    if (value & (1u << 1)) return 1.5;
    return std::nullopt;
}

std::optional<Link> sataLinkOf(const std::string& sysRoot, const std::string& diskFolder) {
    // ".../ata2/host1/target1:0:0/1:0:0:0/block/sdb": the port is ata2, its link link2 (a port
    // multiplier's links are link2.N: not followed), and the drive dev2.T for the SCSI target T.
    std::string port, portFolder, target = "0";
    std::string walked;
    // `walked` rebuilds the absolute path as it goes, so portFolder ends at the port's own
    // segment. For the path above, port is "2" and target is "0", the part after the last colon.
    for (const std::string& segment : segmentsOf(diskFolder)) {
        walked += "/" + segment;
        if (segment.rfind("ata", 0) == 0 && digitsFrom(segment, 3)) {
            port = segment.substr(3);
            portFolder = walked;
        } else if (segment.rfind("target", 0) == 0) {
            target = segment.substr(segment.rfind(':') + 1);
        }
    }
    // No ata segment: the disk hangs on something else, such as USB or NVMe.
    if (port.empty()) return std::nullopt;
    const std::string linkName = "link" + port;
    std::optional<std::string> speed = attribute(sysRoot + "/class/ata_link/" + linkName + "/sata_spd");
    // The same attribute by way of the device tree, for when the class folder does not give it.
    if (!speed) speed = attribute(portFolder + "/" + linkName + "/ata_link/" + linkName + "/sata_spd");
    const std::optional<double> gigabits = leadingNumber(speed);
    // A port without a negotiated link reports text with no number in front.
    if (!gigabits || *gigabits <= 0) return std::nullopt;
    const std::string deviceName = "dev" + port + "." + target;
    std::optional<std::string> identify = attribute(sysRoot + "/class/ata_device/" + deviceName + "/id");
    if (!identify)
        identify = attribute(portFolder + "/" + linkName + "/" + deviceName + "/ata_device/" + deviceName + "/id");
    return sataLink(*gigabits, identify ? sataMaxFromIdentify(*identify) : std::nullopt);
}

}  // namespace measure

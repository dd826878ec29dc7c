/*
 * Looks for conditions under which a copy's measured speed would not be the drives' own, and
 * returns a note for each one found. The main function asks the kernel about the two open
 * descriptors: where the source has holes, and which file system each end lies on. On btrfs it
 * goes further, to the mount's options and then the folder's own flag. A question the system won't
 * answer yields no note, so a missing note does not prove the condition absent.
 */
#include "measure/run_notes.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "measure/amount_text.h"
#include "measure/messages.h"

namespace measure {
namespace {

// Not in <linux/magic.h>.
constexpr unsigned long kZfsMagic = 0x2fc12fc1;
constexpr unsigned long kAfsMagic = 0x5346414f;

// Disk is also the answer for an unknown file system; Network and Memory each lead to a note.
enum class Place { Disk, Network, Memory };

std::optional<unsigned long> magicOf(int fd) {
    struct statfs info {};
    if (fd < 0 || ::fstatfs(fd, &info) != 0) return std::nullopt;
    // The type field can be a signed 32-bit number on some platforms, where a magic with its top
    // bit set would be sign-extended; the mask lets it still match the constants.
    return static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
}

Place placeOf(std::optional<unsigned long> magic) {
    if (!magic) return Place::Disk;
    switch (*magic) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:  // sshfs and its kin, and every other FUSE file system
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case kAfsMagic:
        return Place::Network;
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return Place::Memory;
    default:
        return Place::Disk;
    }
}

// mountinfo writes a space, tab, newline and backslash in a path as \ooo.
std::string unescaped(const std::string& field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash in a path is itself escaped, so each one seen here starts three octal
        // digits: "\040" gives 32, a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            path += char(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

// The super-block options of the mount that holds the folder `fd`, from /proc/self/mountinfo:
// that of the longest mount point its path lies under. (Its device number cannot tell: btrfs
// gives its files another than the mount's.)
std::string mountOptionsOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return "";
    // readlink writes no terminating zero, so the string takes its length from the return value.
    const std::string folder(target, std::size_t(length));
    std::ifstream mounts("/proc/self/mountinfo");
    std::string best, options;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        point = unescaped(point);
        // The character after the prefix must be a slash: "/mnt/data" holds "/mnt/data/x" but not
        // "/mnt/database". The root is tested apart because its own slash is already that
        // character.
        const bool under = folder == point || point == "/" ||
                           (folder.size() > point.size() && folder.compare(0, point.size(), point) == 0 &&
                            folder[point.size()] == '/');
        // The number of optional fields before this separator varies, so the type, source and
        // options are found from it and not by counting.
        const std::size_t dash = line.find(" - ");
        // Of two equally long mount points the later line wins, as only a shorter one is skipped.
        if (!under || point.size() < best.size() || dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        std::string type, source;
        rest >> type >> source >> options;
        best = point;
    }
    return options;
}

bool compresses(const Destination& destination) {
    const std::optional<unsigned long> magic = magicOf(destination.folder());
    if (!magic) return false;
    if (*magic == kZfsMagic) return true;  // compresses by default (lz4) where it is set up today
    if (*magic != BTRFS_SUPER_MAGIC) return false;
    // The leading comma lets the search match an option's beginning even when it is the first in
    // the list.
    const std::string options = "," + mountOptionsOf(destination.folder()) + ",";
    // ioctl refuses a descriptor opened with O_PATH, so the flag is read through a separate
    // read-only one.
    if (options.find(",compress") != std::string::npos) return true;  // compress=… or compress-force=…
    // The folder's own attribute (chattr +c), which new files take over.
    const int folder = ::openat(destination.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    int flags = 0;
    const bool marked = ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_COMPR_FL);
    ::close(folder);
    return marked;
}

}  // namespace

// Walks the file by alternating SEEK_DATA and SEEK_HOLE. With 12288 bytes and data only in 4096 to
// 8191, the first step adds 4096, the next search starts at 8192 and fails with ENXIO, and the
// last 4096 are added: 8192. This moves the offset of the source's own descriptor, which is set
// back to 0 at the end.
std::uint64_t holeBytes(const Source& source) {
    const std::uint64_t size = source.size();
    const int fd = source.fd();
    std::uint64_t holes = 0;
    for (off_t at = 0; std::uint64_t(at) < size;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) holes += size - std::uint64_t(at);  // a hole to the end
            break;                                                     // else: cannot tell
        }
        holes += std::uint64_t(data - at);
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        // Covers a failed seek (-1) and guarantees that each round moves forward.
        if (hole <= data) break;
        at = hole;
    }
    ::lseek(fd, 0, SEEK_SET);
    return holes;
}

std::vector<RunNote> runNotes(const Source& source, const Destination& destination) {
    std::vector<RunNote> notes;
    const std::uint64_t size = source.size(), holes = holeBytes(source);
    // Without the size test an empty source would count as sparse, since 0 >= 0 holds.
    if (size > 0 && double(holes) >= kSparseShare * double(size))
        notes.push_back({"sparse_source", messages::kSparseSource + sizeText(double(holes)) + messages::kSparseSourceEnd});
    // Only ZFS and btrfs get this note and both count as Disk below, so a destination gets at most
    // one note.
    if (compresses(destination)) notes.push_back({"compressing_destination", messages::kCompressingDestination});
    const Place from = placeOf(magicOf(source.fd())), to = placeOf(magicOf(destination.folder()));
    if (from == Place::Network) notes.push_back({"network_source", messages::kNetworkSource});
    if (to == Place::Network) notes.push_back({"network_destination", messages::kNetworkDestination});
    if (from == Place::Memory) notes.push_back({"memory_source", messages::kMemorySource});
    if (to == Place::Memory) notes.push_back({"memory_destination", messages::kMemoryDestination});
    return notes;
}

}  // namespace measure

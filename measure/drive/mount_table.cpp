/*
 * Matches an open descriptor to its entry in the mount table. The table is read afresh on each
 * call, every line is parsed into an entry, and lines that do not parse are dropped. The mount ID
 * decides where it can; otherwise the descriptor's path is compared with the mount points. Root,
 * point and source are unescaped while parsing, but the super options stay raw until superOption
 * has split them.
 */
#include "measure/drive/mount_table.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace measure {
namespace {

bool octal(char c) { return c >= '0' && c <= '7'; }

// The path the descriptor was opened by, as the kernel keeps it.
std::string pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    // readlink adds no terminating NUL, so the length bounds the string; a failure (-1) gives an
    // empty path.
    return length > 0 ? std::string(target, std::size_t(length)) : "";
}

// The slash after the point keeps "/mnt/data2" from lying under "/mnt/data". "/" needs its own
// case, since in "/home" the character after it is 'h'.
bool liesUnder(const std::string& path, const std::string& point) {
    return path == point || point == "/" ||
           (path.size() > point.size() && path.compare(0, point.size(), point) == 0 && path[point.size()] == '/');
}

}  // namespace

std::string unescaped(const std::string& field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three octal
            // digits after it is kept as it stands.
            path += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

std::optional<MountEntry> parseMountInfoLine(const std::string& line) {
    // "36 35 98:0 /root /point options [optional fields…] - type source super-options"
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) return std::nullopt;
    std::istringstream head(line.substr(0, dash));
    MountEntry entry;
    std::string parent, device;
    if (!(head >> entry.id >> parent >> device >> entry.root >> entry.point >> entry.options)) return std::nullopt;
    entry.root = unescaped(entry.root);
    entry.point = unescaped(entry.point);
    // Split on single spaces: a source may be empty.
    const std::string tail = line.substr(dash + 3);
    const std::size_t first = tail.find(' ');
    if (first == std::string::npos) return std::nullopt;
    // With an empty source, "tmpfs  rw" has first = 5 and second = 6, so the source gets length 0
    // and the options are still "rw".
    const std::size_t second = tail.find(' ', first + 1);
    entry.type = tail.substr(0, first);
    entry.source =
        unescaped(tail.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    if (second != std::string::npos) entry.superOptions = tail.substr(second + 1);
    if (entry.type.empty()) return std::nullopt;
    return entry;
}

std::optional<MountEntry> mountOf(int fd) { return mountOf(fd, "/proc/self/mountinfo"); }

std::optional<MountEntry> mountOf(int fd, const std::string& mountInfo) {
    if (fd < 0) return std::nullopt;
    std::vector<MountEntry> table;
    std::ifstream mounts(mountInfo);
    for (std::string line; std::getline(mounts, line);)
        if (std::optional<MountEntry> entry = parseMountInfoLine(line)) table.push_back(std::move(*entry));
    struct statx status {};
    // statx can succeed without filling in the mount ID, so the mask has to confirm it before the
    // comparison.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) == 0 && (status.stx_mask & STATX_MNT_ID))
        for (const MountEntry& entry : table)
            if (entry.id == status.stx_mnt_id) return entry;
    // Without the ID, by path. (Its device number cannot tell: btrfs gives its files another than
    // the mount's.)
    const std::string path = pathOf(fd);
    // A pipe or socket reads as "pipe:[…]" or "socket:[…]", which lies under no mount point.
    if (path.empty() || path[0] != '/') return std::nullopt;
    const MountEntry* found = nullptr;
    for (const MountEntry& entry : table)  // of mounts on one point, the last listed is on top
        if (liesUnder(path, entry.point) && (!found || entry.point.size() >= found->point.size())) found = &entry;
    if (!found) return std::nullopt;
    return *found;
}

std::optional<std::string> superOption(const MountEntry& mount, const std::string& name) {
    std::istringstream options(mount.superOptions);
    const std::string prefix = name + "=";
    // Split first, unescape after: in "upperdir=/a\054b" the \054 is a comma that belongs to the
    // path and would otherwise cut it short.
    for (std::string option; std::getline(options, option, ',');)
        if (option.compare(0, prefix.size(), prefix) == 0) return unescaped(option.substr(prefix.size()));
    return std::nullopt;
}

}  // namespace measure

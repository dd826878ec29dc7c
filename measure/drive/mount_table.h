#pragma once
// The mount a held file or folder lies on, as /proc/self/mountinfo gives it: its type ("ext4",
// "fuse.sshfs", "overlay"), source and options, for what the magic number of its file system
// alone cannot tell.
#include <optional>
#include <string>

namespace measure {

struct MountEntry {
    unsigned long id = 0;      // the mount ID, as statx gives it
    std::string root;          // the folder of its file system shown at the mount point
    std::string point;         // where it is mounted
    std::string options;       // the mount's own ("rw,nosuid")
    std::string type;          // "btrfs", "fuse.bindfs", "fuseblk", "overlay"
    std::string source;        // "/dev/sda1", "user@host:", "overlay"
    std::string superOptions;  // its file system's ("rw,compress=zstd:3", "lowerdir=…,upperdir=…")
};

// mountinfo writes a space, tab, newline and backslash in a path as \ooo; overlayfs writes a
// comma in its layers' paths so too.
std::string unescaped(const std::string& field);

// One line of /proc/self/mountinfo, its paths unescaped; nothing for a line that is not one.
std::optional<MountEntry> parseMountInfoLine(const std::string& line);

// The mount the file or folder `fd` lies on: found by the mount ID statx gives (Linux 5.8 on);
// else the longest mount point its path lies under. Nothing where neither tells.
std::optional<MountEntry> mountOf(int fd);
// The same from another copy of the table.
std::optional<MountEntry> mountOf(int fd, const std::string& mountInfo);

// The value of `name=` among the super options, unescaped; nothing where the option is not set.
std::optional<std::string> superOption(const MountEntry& mount, const std::string& name);

}  // namespace measure

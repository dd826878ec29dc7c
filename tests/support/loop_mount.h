#pragma once
// A file-system image in a fresh temporary folder, attached to a loop device and mounted, for
// tests that need a real ext4, btrfs or XFS; root only. Unmounted, detached and removed however
// the test ends.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace testsupport {

// Runs a command line through the shell with its output kept out of the test's; its first line
// of output in `firstLine`. true when it exited 0.
inline bool runQuietly(const std::string& command, std::string* firstLine = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return false;
    char line[512] = "";
    std::string first;
    bool haveFirst = false;
    while (std::fgets(line, sizeof line, pipe))
        if (!haveFirst) {
            first = line;
            haveFirst = true;
        }
    const int status = ::pclose(pipe);
    while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
    if (firstLine) *firstLine = first;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LoopMount {
public:
    // `options`: the mount's data, as mount -o takes them ("compress=zstd").
    explicit LoopMount(const std::string& type, std::uint64_t megabytes = 256, const std::string& options = "") {
        if (::geteuid() != 0) {
            reason_ = "loop mounts need root";
            return;
        }
        image_ = dir_ / "image";
        mountPoint_ = dir_ / "mnt";
        ::mkdir(mountPoint_.c_str(), 0755);
        const std::string mkfs = type == "ext4"    ? "mkfs.ext4 -q -F"
                                 : type == "btrfs" ? "mkfs.btrfs -q -f"
                                 : type == "xfs"   ? "mkfs.xfs -q -f -m reflink=1"
                                                   : "";
        std::string said;
        if (mkfs.empty()) {
            reason_ = "no mkfs known for " + type;
        } else if (!runQuietly("truncate -s " + std::to_string(megabytes) + "M '" + image_ + "'", &said) ||
                   !runQuietly(mkfs + " '" + image_ + "'", &said)) {
            reason_ = "cannot make a " + type + " image: " + said;
        } else if (!runQuietly("losetup --find --show '" + image_ + "'", &device_)) {
            reason_ = "loop devices refused: " + device_;
            device_.clear();
        } else if (::mount(device_.c_str(), mountPoint_.c_str(), type.c_str(), 0,
                           options.empty() ? nullptr : options.c_str()) != 0) {
            reason_ = "mounting " + type + " refused: " + std::strerror(errno);
        } else {
            mounted_ = true;
            ::chmod(mountPoint_.c_str(), 0777);
        }
    }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;
    ~LoopMount() {
        if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
        if (!device_.empty()) runQuietly("losetup -d '" + device_ + "'");
    }

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    std::string operator/(const std::string& name) const { return mountPoint_ + "/" + name; }
    const std::string& mountPoint() const { return mountPoint_; }
    const std::string& device() const { return device_; }
    const std::string& image() const { return image_; }  // the backing file
    // "loop7", as under /sys/block.
    std::string blockName() const { return device_.substr(device_.rfind('/') + 1); }
    dev_t deviceNumber() const {
        struct stat status {};
        return ::stat(device_.c_str(), &status) == 0 ? status.st_rdev : 0;
    }

private:
    TempDir dir_;
    std::string image_, mountPoint_, device_, reason_;
    bool mounted_ = false;
};

}  // namespace testsupport

#pragma once
// Reads from one block device, by the processes put into it, limited to a rate: a slow drive
// made for real, through the block-I/O cgroup (v1 blkio.throttle.read_bps_device, or v2 io.max
// rbps=); root only. The group is removed again, its processes moved back, however the test ends.
#include <cstdint>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace testsupport {

class ReadThrottle {
public:
    ReadThrottle(dev_t device, std::uint64_t bytesPerSecond) {
        if (::geteuid() != 0) {
            reason_ = "throttling reads needs root";
            return;
        }
        id_ = std::to_string(major(device)) + ":" + std::to_string(minor(device));
        const std::string& id = id_;
        const std::string name =
            "/transfer-speed-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++);
        struct stat status {};
        if (::stat("/sys/fs/cgroup/blkio/blkio.throttle.read_bps_device", &status) == 0) {
            root_ = "/sys/fs/cgroup/blkio";
            group_ = root_ + name;
            if (::mkdir(group_.c_str(), 0755) == 0 &&
                write(group_ + "/blkio.throttle.read_bps_device", id + " " + std::to_string(bytesPerSecond)))
                available_ = true;
        } else if (::stat("/sys/fs/cgroup/cgroup.controllers", &status) == 0) {
            root_ = "/sys/fs/cgroup";
            group_ = root_ + name;
            write(root_ + "/cgroup.subtree_control", "+io");
            if (::mkdir(group_.c_str(), 0755) == 0 &&
                write(group_ + "/io.max", id + " rbps=" + std::to_string(bytesPerSecond)))
                available_ = true;
        }
        if (!available_) reason_ = "no block-I/O cgroup to throttle reads with";
    }
    ReadThrottle(const ReadThrottle&) = delete;
    ReadThrottle& operator=(const ReadThrottle&) = delete;
    ~ReadThrottle() {
        if (group_.empty()) return;
        std::ifstream procs(group_ + "/cgroup.procs");
        for (std::string pid; std::getline(procs, pid);) write(root_ + "/cgroup.procs", pid);
        ::rmdir(group_.c_str());
    }

    bool available() const { return available_; }
    const std::string& reason() const { return reason_; }
    bool add(pid_t pid) { return available_ && write(group_ + "/cgroup.procs", std::to_string(pid)); }
    // A new limit for the processes already in the group, as a drive that slows down.
    bool limit(std::uint64_t bytesPerSecond) {
        if (!available_) return false;
        const std::string rate = std::to_string(bytesPerSecond);
        return root_ == "/sys/fs/cgroup/blkio" ? write(group_ + "/blkio.throttle.read_bps_device", id_ + " " + rate)
                                               : write(group_ + "/io.max", id_ + " rbps=" + rate);
    }

private:
    static bool write(const std::string& path, const std::string& text) {
        std::ofstream out(path);
        out << text << '\n';
        out.flush();
        return bool(out);
    }
    static int& counter() {
        static int n = 0;
        return n;
    }

    std::string root_, group_, reason_, id_;
    bool available_ = false;
};

}  // namespace testsupport

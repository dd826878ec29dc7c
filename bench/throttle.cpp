/*
 * Sets up the throttled group on construction and leaves group_ empty when a step fails, which is
 * what works() reports and the destructor checks.
 */
#include "bench/throttle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace bench {
namespace {

bool writeFile(const std::string& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

}  // namespace

Throttle::Throttle(const std::string& device, std::uint64_t bytesPerSecond) {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) return;
    const std::string root = "/sys/fs/cgroup/blkio";
    if (::access((root + "/blkio.throttle.read_bps_device").c_str(), W_OK) != 0) return;
    const std::string g = root + "/transfer-speed-bench";
    ::mkdir(g.c_str(), 0755);
    // The kernel's form is "major:minor bytes", so block device 7:0 at 16 MiB/s gives "7:0
    // 16777216".
    const std::string rule = std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev)) + " " +
                             std::to_string(bytesPerSecond);
    if (writeFile(g + "/blkio.throttle.read_bps_device", rule) &&
        writeFile(g + "/blkio.throttle.write_bps_device", rule))
        group_ = g;
    else
        ::rmdir(g.c_str());
}

Throttle::~Throttle() {
    // The kernel refuses to remove a group that still holds tasks, so throttled threads must have
    // ended by now.
    if (!group_.empty()) ::rmdir(group_.c_str());
}

// The tasks file takes a thread id and moves that one thread.
void Throttle::join() const { writeFile(group_ + "/tasks", std::to_string(::syscall(SYS_gettid))); }

}  // namespace bench

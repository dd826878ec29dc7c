#include "bench/loop_image.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/process.h"

namespace bench {
namespace {

std::vector<std::string> formatCommand(FileSystemType type, const std::string& device) {
    switch (type) {
    // Inode tables and journal written now, not in the background while the bench measures.
    // No discard, here or later: on a loop device it punches holes into the written image.
    case FileSystemType::Ext4:
        return {"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0,nodiscard", device};
    // Reflinks on, so that a clone would be possible and its absence means something.
    case FileSystemType::Xfs: return {"mkfs.xfs", "-q", "-f", "-K", "-m", "reflink=1", device};
    case FileSystemType::Btrfs: return {"mkfs.btrfs", "-q", "-f", "--nodiscard", device};
    case FileSystemType::Tmpfs: break;
    }
    throw std::logic_error("no image for a tmpfs");
}

// Every block of the image written once, as on a drive: a sparse image makes the host's file
// system allocate and convert blocks while the copies write, and its journal commit then shows
// up in each flush, by chance more in one contender's runs than in another's.
bool writeInFull(int fd, std::uint64_t bytes) {
    constexpr std::size_t kBlock = std::size_t(4) << 20;
    const std::vector<char> zeros(kBlock);
    for (std::uint64_t done = 0; done < bytes;) {
        const ssize_t put = ::write(fd, zeros.data(), std::size_t(std::min<std::uint64_t>(kBlock, bytes - done)));
        if (put <= 0) return false;
        done += std::uint64_t(put);
    }
    if (::fdatasync(fd) != 0) return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);  // the loop device reads past the cache anyway
    return true;
}

// A busy file system (a file still open, a late flush) may need a moment before it lets go.
bool unmount(const std::string& mountPoint) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (runProcess({"umount", mountPoint}).succeeded) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return runProcess({"umount", "--lazy", mountPoint}).succeeded;
}

}  // namespace

const char* name(FileSystemType type) {
    switch (type) {
    case FileSystemType::Ext4: return "ext4";
    case FileSystemType::Xfs: return "xfs";
    case FileSystemType::Btrfs: return "btrfs";
    case FileSystemType::Tmpfs: return "tmpfs";
    }
    return "?";
}

LoopImage::LoopImage(const std::string& folder, FileSystemType type, std::uint64_t bytes)
    : type_(type), image_(folder + "/" + name(type) + ".img"), mountPoint_(folder + "/" + name(type)) {
    try {
        const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || !writeInFull(fd, bytes)) {
            if (fd >= 0) ::close(fd);
            throw std::runtime_error("cannot make " + image_);
        }
        ::close(fd);
        const ProcessResult attached = runProcess({"losetup", "--direct-io=on", "--find", "--show", image_});
        if (!attached.succeeded) throw std::runtime_error("losetup: " + attached.output);
        device_ = attached.output.substr(0, attached.output.find('\n'));
        mustRun(formatCommand(type, device_));
        ::mkdir(mountPoint_.c_str(), 0755);
        std::vector<std::string> mount = {"mount", "-t", name(type), device_, mountPoint_};
        if (type == FileSystemType::Btrfs) mount.insert(mount.begin() + 1, {"-o", "nodiscard"});  // on by default
        mustRun(mount);
        mounted_ = true;
    } catch (...) {
        takeDown();
        throw;
    }
}

LoopImage::~LoopImage() { takeDown(); }

void LoopImage::takeDown() noexcept {
    try {
        if (mounted_ && !unmount(mountPoint_)) std::fprintf(stderr, "cannot unmount %s\n", mountPoint_.c_str());
        mounted_ = false;
        ::rmdir(mountPoint_.c_str());
        if (!device_.empty() && !runProcess({"losetup", "--detach", device_}).succeeded)
            std::fprintf(stderr, "cannot detach %s\n", device_.c_str());
        device_.clear();
        ::unlink(image_.c_str());
    } catch (...) {
        std::fprintf(stderr, "cannot take down %s\n", image_.c_str());
    }
}

TmpfsMount::TmpfsMount(const std::string& folder, std::uint64_t bytes) : mountPoint_(folder + "/tmpfs") {
    ::mkdir(mountPoint_.c_str(), 0755);
    try {
        mustRun({"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(bytes), "transfer-speed-bench", mountPoint_});
    } catch (...) {
        ::rmdir(mountPoint_.c_str());
        throw;
    }
}

TmpfsMount::~TmpfsMount() {
    if (!unmount(mountPoint_)) std::fprintf(stderr, "cannot unmount %s\n", mountPoint_.c_str());
    ::rmdir(mountPoint_.c_str());
}

}  // namespace bench

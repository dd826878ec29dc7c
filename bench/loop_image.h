#pragma once
// A file system of its own for the benchmark: an image file attached to a loop device with
// direct I/O (so the image's own page cache neither holds a second copy of the dirty data nor
// serves "cold" reads), formatted and mounted. Taken down again however the object ends:
// unmounted, detached, the image and the mount point deleted.
#include <cstdint>
#include <string>

namespace bench {

enum class FileSystemType { Ext4, Xfs, Btrfs, Tmpfs };

const char* name(FileSystemType type);

class LoopImage {
public:
    // Throws std::runtime_error, having taken down whatever it had set up.
    LoopImage(const std::string& folder, FileSystemType type, std::uint64_t bytes);
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;
    ~LoopImage();

    FileSystemType type() const { return type_; }
    const std::string& mountPoint() const { return mountPoint_; }
    const std::string& device() const { return device_; }

private:
    void takeDown() noexcept;

    FileSystemType type_;
    std::string image_;
    std::string mountPoint_;
    std::string device_;
    bool mounted_ = false;
};

// A tmpfs mounted by the benchmark (when it may not use /dev/shm), unmounted with the object.
class TmpfsMount {
public:
    TmpfsMount(const std::string& folder, std::uint64_t bytes);
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    ~TmpfsMount();
    const std::string& mountPoint() const { return mountPoint_; }

private:
    std::string mountPoint_;
};

}  // namespace bench

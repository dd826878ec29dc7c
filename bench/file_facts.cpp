/*
 * Asks the kernel about files and file systems from outside the copy, and writes the source file
 * the copies read. The queries open the path afresh and let Fd close it, so they share no state
 * and can be called in any order. Failures come back as values, such as -1, 0, "?" or known left
 * false, and not as exceptions. freeBytes relies on syncFileSystem, since space is counted
 * properly only after pending changes are written.
 */
#include "bench/file_facts.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace bench {
namespace {

// Closes the descriptor on every way out of a function; copying is forbidden because two owners
// would close the same number twice.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Extents extentsOf(const std::string& path) {
    Extents extents;
    const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return extents;
    constexpr unsigned kBatch = 256;
    // The kernel writes the extents directly behind the fiemap header, so both need one block of
    // memory with room for the whole batch.
    std::vector<char> space(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(space.data());
    std::uint64_t start = 0;
    for (;;) {
        std::memset(space.data(), 0, space.size());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        // Has the file written back first; data still waiting in the cache may have no place on
        // the drive yet.
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kBatch;
        if (::ioctl(file.fd, FS_IOC_FIEMAP, map) != 0) return extents;
        extents.known = true;
        // An empty file has no extents and so none with the LAST flag; without this return the
        // loop wouldn't end.
        if (map->fm_mapped_extents == 0) return extents;
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            ++extents.count;
            if (e.fe_flags & FIEMAP_EXTENT_SHARED) extents.sharedBytes += e.fe_length;
            if (e.fe_flags & FIEMAP_EXTENT_LAST) last = true;
            // The next batch begins where this extent ends: one at 8 MiB, 4 MiB long, moves start
            // to 12 MiB. Files with more than 256 extents take several rounds.
            start = e.fe_logical + e.fe_length;
        }
        if (last) return extents;
    }
}

std::int64_t cachedBytes(const std::string& path) {
    const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0) return -1;
    // mmap refuses a length of 0, and an empty file has nothing cached anyway.
    if (status.st_size == 0) return 0;
    const std::size_t length = std::size_t(status.st_size);
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file.fd, 0);
    if (mapped == MAP_FAILED) return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    // One byte per page, rounded up: 10000 bytes with 4096-byte pages need 3. Whole pages are
    // counted, so a fully cached file of that size gives 12288.
    std::vector<unsigned char> resident((length + std::size_t(page) - 1) / std::size_t(page));
    std::int64_t bytes = -1;
    // The mapping is never read, as touching its pages would bring them into the cache and spoil
    // the answer.
    if (::mincore(mapped, length, resident.data()) == 0) {
        bytes = 0;
        for (unsigned char r : resident) bytes += (r & 1) ? page : 0;
    }
    ::munmap(mapped, length);
    return bytes;
}

void syncFileSystem(const std::string& path) {
    const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd >= 0) ::syncfs(file.fd);
}

std::uint64_t freeBytes(const std::string& folder) {
    // XFS frees a deleted file's blocks in the background, after syncfs: the count is read until
    // it holds still.
    std::uint64_t previous = ~std::uint64_t(0);
    // Two equal readings in a row end the wait, so there are normally at least two. After 40
    // tries, with about 4 seconds of sleep, the last reading has to do.
    for (int attempt = 0; attempt < 40; ++attempt) {
        syncFileSystem(folder);
        struct statvfs status {};
        if (::statvfs(folder.c_str(), &status) != 0) return 0;
        const std::uint64_t now = std::uint64_t(status.f_bfree) * status.f_frsize;
        if (now == previous) return now;
        previous = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return previous;
}

bool makeSource(const std::string& path, std::uint64_t size) {
    ::unlink(path.c_str());
    const Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (file.fd < 0) return false;
    std::vector<std::uint64_t> block((std::size_t(4) << 20) / sizeof(std::uint64_t));
    // Any nonzero start works, while zero would stay zero forever. As it is fixed, sources of
    // equal size have equal content; x runs on from block to block, so the 4 MiB blocks aren't
    // repeats of each other.
    std::uint64_t x = 0x9e3779b97f4a7c15u;
    for (std::uint64_t done = 0; done < size;) {
        for (auto& word : block) {  // xorshift: incompressible, no zero pages
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        // The last block is cut to fit: 10 MiB is written as 4, 4 and 2 MiB. A size of 0 skips the
        // loop and leaves an empty file.
        const std::size_t n = std::size_t(std::min<std::uint64_t>(block.size() * sizeof(std::uint64_t), size - done));
        if (::write(file.fd, block.data(), n) != ssize_t(n)) return false;
        done += n;
    }
    // The order matters: POSIX_FADV_DONTNEED doesn't drop pages that are still dirty, so the fsync
    // has to come first.
    return ::fsync(file.fd) == 0 && ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
}

std::string fileSystemType(const std::string& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return "?";
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line, found = "?";
    while (std::getline(mounts, line)) {
        unsigned major = 0, minor = 0;
        // The first two fields are skipped and not counted, so 2 means that both halves of the
        // device number were read.
        if (std::sscanf(line.c_str(), "%*s %*s %u:%u", &major, &minor) != 2) continue;
        if (makedev(major, minor) != target.st_dev) continue;
        // The number of optional fields before this separator varies, so the type is found from
        // it: in "... - ext4 /dev/loop0 rw" it starts three characters after the dash's leading
        // space.
        const auto dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        const auto begin = dash + 3, end = line.find(' ', begin);
        found = line.substr(begin, end - begin);  // the last matching mount is the one on top
    }
    return found;
}

}  // namespace bench

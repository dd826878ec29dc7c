#pragma once
// What a copy left behind, looked at from outside: whether its extents are shared with another
// file (a clone), how much of it stays in the page cache, and the space it took.
#include <cstdint>
#include <string>

namespace bench {

struct Extents {
    bool known = false;  // the file system answers FIEMAP (a tmpfs does not)
    std::uint64_t count = 0;
    std::uint64_t sharedBytes = 0;  // bytes in extents marked FIEMAP_EXTENT_SHARED
};

Extents extentsOf(const std::string& path);

// Bytes of the file that are in the page cache now (-1 when it cannot be told).
std::int64_t cachedBytes(const std::string& path);

// Free bytes of the file system holding the folder, after its pending changes are written.
std::uint64_t freeBytes(const std::string& folder);

// Writes back the file system holding the path.
void syncFileSystem(const std::string& path);

// A file of incompressible data, never sparse, written back so that its pages can be dropped.
bool makeSource(const std::string& path, std::uint64_t size);

// The file system's type as the kernel names it ("ext4", "tmpfs", ...).
std::string fileSystemType(const std::string& path);

}  // namespace bench

#pragma once
// What a folder holds, as the walk before a copy counts it and as the copy made it: what the
// lines, the JSON, the metrics and the history say of a tree.
#include <cstdint>

namespace measure {

struct TreeCounts {
    std::uint64_t files = 0;    // regular files
    std::uint64_t folders = 0;  // every folder, the top one included
    std::uint64_t links = 0;    // symbolic links, copied as links
    std::uint64_t bytes = 0;    // the regular files' bytes
    // FIFOs, sockets and devices: never opened, never copied.
    std::uint64_t skipped = 0;
    // Regular files with more than one name, each copied as a file of its own.
    std::uint64_t hardLinked = 0;
    // Folders on another mount (a bind mount or another file system) inside the tree: not entered.
    std::uint64_t mountsSkipped = 0;

    friend bool operator==(const TreeCounts&, const TreeCounts&) = default;
};

}  // namespace measure

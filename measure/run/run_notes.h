#pragma once
// What may flatter a run's number, found before the copy and said with its results: a source
// partly made of holes (read from no drive), a destination that compresses what it writes,
// either end on a network, in memory or on a FUSE file system of no known kind, and a destination
// on an overlay whose upper layer, where the data lands, cannot be looked at (where it can, that
// layer is judged instead).
#include <cstdint>
#include <string>
#include <vector>

#include "measure/copy/destination.h"
#include "measure/copy/source.h"
#include "measure/copy/tree_counts.h"

namespace measure {

struct RunNote {
    std::string code;  // "sparse_source", "compressing_destination", "network_source", ...
    std::string text;  // as the user reads it
};

// Holes of at least this part of the source make it sparse.
inline constexpr double kSparseShare = 0.01;

std::vector<RunNote> runNotes(const Source& source, const Destination& destination);

// Of a folder as the source, from what the walk counted: its metadata read warm by that walk,
// and what the copy does not copy as it stands (hard links, special files, other mounts).
std::vector<RunNote> treeNotes(const TreeCounts& counts);

// The bytes of the held source that are holes (SEEK_HOLE/SEEK_DATA); 0 where the file system
// cannot tell.
std::uint64_t holeBytes(const Source& source);

}  // namespace measure

#pragma once
// What may flatter a run's number, found before the copy (of a folder, what its copy met) and
// said with its results: a source partly made of holes (read from no drive), a destination that
// compresses what it writes, either end on a network, in memory or on a FUSE file system of no
// known kind, and a destination on an overlay whose upper layer, where the data lands, cannot be
// looked at (where it can, that layer is judged instead).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/copy/copy_result.h"
#include "measure/copy/destination.h"
#include "measure/copy/source.h"

namespace measure {

struct RunNote {
    std::string code;  // "sparse_source", "compressing_destination", "network_source", ...
    std::string text;  // as the user reads it
};

// Holes of at least this part of the source make it sparse.
inline constexpr double kSparseShare = 0.01;

std::vector<RunNote> runNotes(const Source& source, const Destination& destination);

// Of a folder's copy, from what the copy met (its tree and holes), not from the walk that counted
// the folder before it: its files' holes, and what it did not copy as it stands (hard links,
// special files, other mounts). None of a file's copy.
std::vector<RunNote> treeNotes(const CopyResult& copy);

// The bytes of the held source that are holes (SEEK_HOLE/SEEK_DATA); 0 where the file system
// cannot tell.
std::uint64_t holeBytes(const Source& source);

// The note of a source whose `holes` make up kSparseShare of its `bytes` or more; none otherwise.
std::optional<RunNote> sparseNote(std::uint64_t bytes, std::uint64_t holes);

}  // namespace measure

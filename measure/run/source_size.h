#pragma once
// The size of a source the user chose, as the window shows it before any run: the size text, or
// the error box's text. It is shown only; every rate is of what a run itself moved.
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "measure/copy/tree_counts.h"
#include "measure/system/file_system.h"

namespace measure {

struct ChosenSize {
    std::optional<std::uint64_t> bytes;  // when found
    const char* error = nullptr;         // else the box's text
    // Of a folder: what the walk counted (its bytes are `bytes`). The walk reads every folder of
    // the tree: a front end runs it off its own thread.
    std::optional<TreeCounts> tree{};
};

// `stop`: a folder's walk ends early, its answer an error, once the front end no longer wants it
// (the user chose another source meanwhile, or the window is closing).
ChosenSize lookUpChosenSource(FileSystem& files, const std::string& path, const std::stop_token& stop = {});

}  // namespace measure

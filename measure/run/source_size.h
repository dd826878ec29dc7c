#pragma once
// The size of a source the user chose, as the window shows it before any run: the size text, or
// the error box's text. It is shown only; every rate is of what a run itself moved.
#include <cstdint>
#include <optional>
#include <string>

#include "measure/system/file_system.h"

namespace measure {

struct ChosenSize {
    std::optional<std::uint64_t> bytes;  // when found
    const char* error = nullptr;         // else the box's text
};

ChosenSize lookUpChosenSource(FileSystem& files, const std::string& path);

}  // namespace measure

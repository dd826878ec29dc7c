#pragma once
// The kind of file system a path lies on, by the magic number statfs(2) reports: the name for the
// common ones, otherwise the number in hexadecimal.
#include <optional>
#include <string>

namespace cli {

std::string fileSystemName(unsigned long magic);

// The file system of the path (links followed), or nothing when it cannot be looked at.
std::optional<std::string> fileSystemOf(const std::string& path);
// The file system the destination's name is made on: that of its folder.
std::optional<std::string> destinationFileSystem(const std::string& destinationPath);

}  // namespace cli

#pragma once
// The drives a listing of the history is narrowed to: the key of the drive each path lies on,
// as `transfer-speed --history PATH...` and the window's filter look them up.
#include <string>
#include <vector>

#include "measure/system/file_system.h"

namespace measure {

struct DriveKeys {
    std::vector<std::string> keys;  // one a path, in their order; empty for a drive nothing names
    std::string unreadable{};       // the first path that could not be opened, where one could not
    int error = 0;                  // and the errno of opening it
};

// Each path is opened without following it into a file's data (O_PATH), and its drive looked up
// from the descriptor, as a run looks up its ends'.
DriveKeys driveKeysUnder(const std::vector<std::string>& paths, FileSystem& files);

}  // namespace measure

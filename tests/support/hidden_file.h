#pragma once
// The hidden file a copy is written under in a folder (a server's side of a share, the folder
// behind a FUSE mount), and how far it has grown: for a test that waits until a copy is under
// way there, and looks whether its hidden name is left.
#include <string>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

#include "measure/copy/pending_file.h"

namespace testsupport {

// Its name and size; an empty name while there is none.
inline std::pair<std::string, off_t> hiddenFileIn(const std::string& folder) {
    std::pair<std::string, off_t> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat status {};
            if (name.starts_with(measure::kTemporaryNamePrefix) && ::stat((folder + "/" + name).c_str(), &status) == 0)
                found = {name, status.st_size};
        }
        ::closedir(dir);
    }
    return found;
}

}  // namespace testsupport

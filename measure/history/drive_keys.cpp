/*
 * Turns paths into drive keys in their order, stopping at the first path that cannot be opened;
 * the keys found before it stay in the result beside the error.
 */
#include "measure/history/drive_keys.h"

#include <cerrno>

#include <fcntl.h>

#include "measure/copy/unique_fd.h"
#include "measure/history/history.h"

namespace measure {

DriveKeys driveKeysUnder(const std::vector<std::string>& paths, FileSystem& files) {
    DriveKeys found;
    for (const std::string& under : paths) {
        const UniqueFd held(::open(under.c_str(), O_PATH | O_CLOEXEC));
        if (!held) {
            found.unreadable = under;
            found.error = errno;
            return found;
        }
        found.keys.push_back(endKey(files.lookUpDrive(held.get())));
    }
    return found;
}

}  // namespace measure

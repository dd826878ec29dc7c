#include "measure/copy/discarded_copy.h"

#include <cstdio>
#include <utility>

#include <fcntl.h>

#include "measure/copy/destination.h"

namespace measure {

DiscardedCopy::DiscardedCopy(UniqueFd file, UniqueFd folder, std::string temporaryName, dev_t device, ino_t inode)
    : file_(std::move(file)),
      folder_(std::move(folder)),
      temporary_(std::move(temporaryName)),
      device_(device),
      inode_(inode) {}

// The name first, while the descriptor still holds the file: nothing put at the name since is
// taken for it.
DiscardedCopy::~DiscardedCopy() {
    if (!temporary_.empty()) removeNameIfItIs(folder_.get(), temporary_, device_, inode_);
}

int DiscardedCopy::openForReading() const {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", file_.get());
    return ::open(self, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace measure

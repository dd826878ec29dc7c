#pragma once
// A complete copy that never gets the destination's name (--discard): held open after the copy
// so that it can be read back, and let go when its last holder goes. An unnamed file (O_TMPFILE)
// vanishes with its descriptor; one under a hidden temporary name, where the folder cannot hold
// unnamed files, first loses that name, only while the name still refers to it.
#include <string>

#include <sys/types.h>

#include "measure/copy/unique_fd.h"

namespace measure {

class DiscardedCopy {
public:
    // Takes over the copy's descriptor, and its hidden name in `folder` where it has one (empty
    // for an unnamed file), with a descriptor of its own on that folder.
    DiscardedCopy(UniqueFd file, UniqueFd folder, std::string temporaryName, dev_t device, ino_t inode);
    DiscardedCopy(const DiscardedCopy&) = delete;
    DiscardedCopy& operator=(const DiscardedCopy&) = delete;
    ~DiscardedCopy();

    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    // A descriptor of its own to read the copy back with, or -1 with errno: the copy's own is
    // open for writing only, so the file is opened again through /proc/self/fd.
    int openForReading() const;

private:
    UniqueFd file_, folder_;
    std::string temporary_;
    dev_t device_;
    ino_t inode_;
};

}  // namespace measure

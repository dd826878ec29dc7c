#pragma once
// A complete tree copy that never gets the destination's name (--discard): held under its hidden
// name so that it can be read back, and removed, by handles, when its last holder lets it go.
#include <string>

#include <sys/types.h>

#include "measure/copy/unique_fd.h"

namespace measure {

class DiscardedTree {
public:
    // Takes over a handle on the folder the hidden tree is in, and the tree's name and identity.
    DiscardedTree(UniqueFd folder, std::string hiddenName, dev_t device, ino_t inode);
    DiscardedTree(const DiscardedTree&) = delete;
    DiscardedTree& operator=(const DiscardedTree&) = delete;
    ~DiscardedTree();

    int folder() const { return folder_.get(); }
    const std::string& name() const { return name_; }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

private:
    UniqueFd folder_;
    std::string name_;
    dev_t device_;
    ino_t inode_;
};

}  // namespace measure

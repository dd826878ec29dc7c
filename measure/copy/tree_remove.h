#pragma once
// Removing a tree by handles (see removeTree in tree_copy.h), and the hidden tree a copy is made
// in, which goes whatever way the copy ends unless it is handed on.
#include <string>

#include <sys/types.h>

#include "measure/copy/hidden_names.h"
#include "measure/copy/unique_fd.h"

namespace measure {

// removeTree for a tree this run made: its folders, whose permission bits may already be the
// source's (0555), are first made writable again, so that a user without special rights can
// empty them. Nothing the run did not make is chmodded: the top is checked by identity.
bool removeOwnTree(int folder, const std::string& name, dev_t device, ino_t inode);

class HiddenTree {
public:
    // Makes ".transfer-speed-XXXXXXXX" (0700) in `folder` and opens it; false with errno.
    bool make(int folder);
    HiddenTree() = default;
    HiddenTree(const HiddenTree&) = delete;
    HiddenTree& operator=(const HiddenTree&) = delete;
    ~HiddenTree();

    int fd() const { return fd_.get(); }
    int folder() const { return folder_; }
    const std::string& name() const { return name_; }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    // Whether the hidden name still holds the tree made.
    bool stillThere() const;
    // It is no longer this guard's to remove (named, or handed on).
    void release() { name_.clear(); }

private:
    int folder_ = -1;
    UniqueFd fd_;
    std::string name_;
    HeldHiddenName held_;  // the name it was made under, said where a stop leaves the copy
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace measure

#include "measure/copy/discarded_tree.h"

#include <utility>

#include "measure/copy/tree_remove.h"

namespace measure {

DiscardedTree::DiscardedTree(UniqueFd folder, std::string hiddenName, dev_t device, ino_t inode)
    : folder_(std::move(folder)), name_(std::move(hiddenName)), device_(device), inode_(inode) {}

// By handles and only while the hidden name still holds the tree made.
DiscardedTree::~DiscardedTree() { removeOwnTree(folder_.get(), name_, device_, inode_); }

}  // namespace measure

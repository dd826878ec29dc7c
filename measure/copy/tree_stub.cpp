// Placeholder until the tree engine lands: every entry point refuses.
#include <cerrno>
#include <utility>

#include "measure/copy/tree_copy.h"

namespace measure {

// The counts stay at their defaults, so a caller has to look at error before taking zero files for
// an empty folder.
TreeCount countTree(const Source&, const std::stop_token&) { return {.error = ENOSYS}; }
// There is no result to carry a refusal here, so the call simply does nothing.
void dropTreeCache(const Source&) {}
CopyResult copyTree(const Source&, const Destination&, const CopyControl&, const TreeOptions&) {
    // Ending at a step gives the result a failure to show, with ENOSYS as its error number; the
    // destination is not touched and no callback runs.
    return CopyResult{}.endAt(CopyStep::Transfer, ENOSYS);
}
CopyResult copyTreeDiscarded(const Source&, const Destination&, std::shared_ptr<const DiscardedTree>&,
                             const CopyControl&, const TreeOptions&) {
    // The shared pointer is left as the caller passed it, so it must not be read as a new tree.
    return CopyResult{}.endAt(CopyStep::Transfer, ENOSYS);
}
CopyResult readTreeAlone(const Source&, const CopyControl&, const TreeOptions&) {
    return CopyResult{}.endAt(CopyStep::Transfer, ENOSYS);
}
CopyResult writeTreeAlone(const Source&, const Destination&, IncompressibleData&, const CopyControl&,
                          const TreeOptions&) {
    return CopyResult{}.endAt(CopyStep::Transfer, ENOSYS);
}
ReadBack readTreeBack(const Source&, const Destination&, dev_t, ino_t, const CopyControl&) {
    return {.error = ENOSYS};
}
ReadBack readTreeBack(const Source&, const DiscardedTree&, const CopyControl&) { return {.error = ENOSYS}; }
bool liesInside(const Destination&, const Source&) { return false; }
bool removeTree(int, const std::string&, dev_t, ino_t) { return false; }
// The handle and the name are moved in, so the object owns both; device and inode are kept as the
// identity handed to removeTree at destruction.
DiscardedTree::DiscardedTree(UniqueFd folder, std::string hiddenName, dev_t device, ino_t inode)
    : folder_(std::move(folder)), name_(std::move(hiddenName)), device_(device), inode_(inode) {}
DiscardedTree::~DiscardedTree() { removeTree(folder_.get(), name_, device_, inode_); }

}  // namespace measure

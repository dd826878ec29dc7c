/*
 * Walks sysfs from a block folder down to the devices that carry it, one recursive step per layer.
 * The ends are gathered in one shared list, while the names passed on the way are copied for each
 * branch, so sibling devices don't see each other's path.
 */
#include "measure/drive/block_chain.h"

#include <algorithm>

#include "measure/drive/sysfs_tree.h"

namespace measure {
namespace {

// Deep enough for LVM on dm-crypt on md on partitions; a loop in a broken tree ends here.
constexpr int kDeepest = 8;

void follow(const std::string& folder, std::vector<std::string> through, int depth, std::vector<ChainEnd>& ends) {
    if (folder.empty() || depth > kDeepest) return;
    const std::string name = baseName(folder);
    if (present(folder + "/partition")) {
        through.push_back(name);
        follow(parentOf(folder), through, depth + 1, ends);
        return;
    }
    // Tested after the partition, because loop0p1 also begins with "loop" and must first lead to
    // its parent. The name alone catches a loop device without a loop folder, which ends with no
    // backing file.
    if (present(folder + "/loop") || name.rfind("loop", 0) == 0) {
        std::optional<std::string> backing = attribute(folder + "/loop/backing_file");
        if (backing) {
            // A backing file deleted since it was attached.
            const std::string deleted = " (deleted)";
            if (backing->size() > deleted.size() &&
                backing->compare(backing->size() - deleted.size(), deleted.size(), deleted) == 0)
                backing->resize(backing->size() - deleted.size());
        }
        ends.push_back({folder, through, backing});
        return;
    }
    const std::vector<std::string> slaves = entriesOf(folder + "/slaves");
    if (!slaves.empty()) {
        const std::optional<std::string> dmName = attribute(folder + "/dm/name");
        through.push_back(dmName ? name + " (" + *dmName + ")" : name);
        for (const std::string& slave : slaves) follow(resolved(folder + "/slaves/" + slave), through, depth + 1, ends);
        return;
    }
    // With md0 on sda1 and sda2, sda is reached twice; the first path to it is kept.
    if (std::none_of(ends.begin(), ends.end(), [&folder](const ChainEnd& end) { return end.folder == folder; }))
        ends.push_back({folder, through, std::nullopt});
}

}  // namespace

std::vector<ChainEnd> chainBelow(const std::string& blockFolder) {
    std::vector<ChainEnd> ends;
    follow(blockFolder, {}, 0, ends);
    return ends;
}

}  // namespace measure

#pragma once
// The places the bench copies on, and what it mounted for them: as root ext4, XFS and btrfs
// loop images, the folder's own drive, a tmpfs and ext4 to XFS; without root the drive and
// /dev/shm. What --only leaves out is not set up at all; the rest is taken down with the object.
#include <map>
#include <memory>
#include <vector>

#include "bench/arguments.h"
#include "bench/loop_image.h"
#include "bench/runs.h"

namespace bench {

class Places {
public:
    Places(const Arguments& args, bool root);
    const std::vector<Place>& all() const { return places_; }
    // The loop device of an image the bench made (the stop study throttles it).
    const std::string& device(FileSystemType type) const { return images_.at(type)->device(); }

private:
    std::string mountOf(FileSystemType type) const { return images_.at(type)->mountPoint(); }
    void addDisk(const Arguments& args);

    std::map<FileSystemType, std::unique_ptr<LoopImage>> images_;
    std::unique_ptr<TmpfsMount> ownTmpfs_;
    std::vector<Place> places_;
};

}  // namespace bench

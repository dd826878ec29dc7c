#pragma once
// An overlay file system on a fresh folder: a lower folder under an upper layer that is made,
// with its work folder, in a folder of the test's choosing (on the file system the test wants
// written). Root only; unmounted however the test ends.
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace testsupport {

class OverlayMount {
public:
    OverlayMount(const std::string& lower, const std::string& layerFolder)
        : upper_(layerFolder + "/upper"), work_(layerFolder + "/work") {
        ::mkdir(upper_.c_str(), 0777);
        ::mkdir(work_.c_str(), 0777);
        ::chmod(upper_.c_str(), 0777);
        const std::string data = "lowerdir=" + lower + ",upperdir=" + upper_ + ",workdir=" + work_;
        if (::geteuid() != 0) {
            reason_ = "overlay mounts need root";
        } else if (::mount("overlay", dir_.path().c_str(), "overlay", 0, data.c_str()) != 0) {
            reason_ = std::string("mounting an overlay refused: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    OverlayMount(const OverlayMount&) = delete;
    OverlayMount& operator=(const OverlayMount&) = delete;
    ~OverlayMount() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    std::string path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }
    const std::string& upper() const { return upper_; }

private:
    TempDir dir_;
    std::string upper_, work_, reason_;
    bool mounted_ = false;
};

}  // namespace testsupport

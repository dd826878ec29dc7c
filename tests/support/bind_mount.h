#pragma once
// A folder shown a second time through bindfs, a FUSE file system: the same files under two
// names on two devices, and a folder where unnamed files (O_TMPFILE) are refused, as on network
// file systems. Root only; unmounted however the test ends.
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/loop_mount.h"
#include "support/temp_dir.h"

namespace testsupport {

class BindMount {
public:
    // `options`: bindfs's -o ("subtype=sshfs" names the mount's type "fuse.sshfs").
    explicit BindMount(const std::string& options = "") {
        ::mkdir(back().c_str(), 0777);
        ::mkdir(fuse().c_str(), 0777);
        ::chmod(back().c_str(), 0777);
        std::string said;
        if (::geteuid() != 0) {
            reason_ = "bindfs mounts need root here";
        } else if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            reason_ = "no /dev/fuse";
        } else if (!runQuietly("command -v bindfs", &said)) {
            reason_ = "bindfs is not installed (tools/setup installs it)";
        } else if (!runQuietly("bindfs " + (options.empty() ? "" : "-o '" + options + "' ") + "'" + back() + "' '" +
                                   fuse() + "'",
                               &said)) {
            reason_ = "bindfs refused: " + said;
        } else {
            mounted_ = true;
        }
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    ~BindMount() {
        if (mounted_ && !runQuietly("fusermount3 -u -z '" + fuse() + "'")) ::umount2(fuse().c_str(), MNT_DETACH);
    }

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    // The real folder, and the same folder through FUSE.
    std::string back() const { return dir_ / "back"; }
    std::string fuse() const { return dir_ / "fuse"; }

private:
    TempDir dir_;
    std::string reason_;
    bool mounted_ = false;
};

}  // namespace testsupport

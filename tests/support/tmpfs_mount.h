#pragma once
// A small tmpfs mounted on a fresh folder, for running out of space; root only.
#include <string>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include "support/temp_dir.h"

namespace testsupport {

class TmpfsMount {
public:
    explicit TmpfsMount(const std::string& size) {
        mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           ("size=" + size).c_str()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Takes it off its folder at once; it lives on while something still holds it.
    void detach() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
        mounted_ = false;
    }
    std::string operator/(const std::string& name) const { return dir_ / name; }
    std::string path() const { return dir_.path(); }
    unsigned long long freeBytes() const {
        struct statvfs s {};
        ::statvfs(dir_.path().c_str(), &s);
        return (unsigned long long)s.f_bavail * s.f_frsize;
    }

private:
    TempDir dir_;
    bool mounted_ = false;
};

}  // namespace testsupport

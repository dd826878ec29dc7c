#pragma once
// A small tmpfs mounted on a fresh folder, for running out of space; root only.
#include <string>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include "support/temp_dir.h"

namespace testsupport {

class TmpfsMount {
public:
    explicit TmpfsMount(const std::string& size) : size_(size) { mount(); }
    ~TmpfsMount() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Unmounted and mounted afresh on the same folder, which nothing may hold: a new file system
    // that numbers its files from the start again, mostly under the device number it had.
    bool remount() {
        if (mounted_ && ::umount2(dir_.path().c_str(), 0) != 0) return false;
        mount();
        return mounted_;
    }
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
    void mount() {
        mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size_).c_str()) == 0;
    }

    TempDir dir_;
    std::string size_;
    bool mounted_ = false;
};

}  // namespace testsupport

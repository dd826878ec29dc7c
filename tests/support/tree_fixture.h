#pragma once
// For the tests of a folder's copy: a description of a tree as a comparing walk sees it (never
// following a link), a mount made on a folder inside a tree for the test's length, and the real
// system calls with a hook between the files.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/copy_calls.h"
#include "support/temp_dir.h"

namespace testsupport {

// Every entry below `root` (relative path → kind, permission bits in octal, modification time,
// and the bytes or the link's target), "." for the top; folders on another mount shown as "mount".
// `mask` is taken off the files' and folders' bits (a copy's are less the umask); special
// entries left out with `withoutSpecial` (a copy skips them).
inline void describeInto(std::map<std::string, std::string>& out, const std::string& root, const std::string& rel,
                         mode_t mask, bool withoutSpecial, dev_t topDevice) {
    const std::string path = rel.empty() ? root : root + "/" + rel;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        out[rel.empty() ? "." : rel] = "unreadable";
        return;
    }
    const std::string key = rel.empty() ? "." : rel;
    const std::string time = std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    char bits[8];
    std::snprintf(bits, sizeof bits, "%04o", unsigned(status.st_mode & 07777 & ~mask));
    if (S_ISLNK(status.st_mode)) {
        std::string target(4096, '\0');
        target.resize(std::size_t(std::max<ssize_t>(0, ::readlink(path.c_str(), target.data(), target.size()))));
        out[key] = "link " + target;
    } else if (S_ISREG(status.st_mode)) {
        out[key] = "file " + std::string(bits) + " " + time + " " + readFile(path);
    } else if (S_ISDIR(status.st_mode)) {
        if (status.st_dev != topDevice) {
            out[key] = "mount";
            return;
        }
        out[key] = "folder " + std::string(bits) + " " + time;
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            ::closedir(dir);
        }
        for (const std::string& name : names)
            describeInto(out, root, rel.empty() ? name : rel + "/" + name, mask, withoutSpecial, topDevice);
    } else if (!withoutSpecial) {
        out[key] = "special";
    }
}

// The bytes of a file as describeTree tells it.
inline std::string bytesOf(const std::string& description) {
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) at = description.find(' ', at) + 1;
    return description.substr(at);
}

inline std::map<std::string, std::string> describeTree(const std::string& root, mode_t mask = 0,
                                                       bool withoutSpecial = false) {
    std::map<std::string, std::string> out;
    struct stat top {};
    ::lstat(root.c_str(), &top);
    describeInto(out, root, "", mask, withoutSpecial, top.st_dev);
    return out;
}

// The names in a folder, sorted: what a copy left behind.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A small tmpfs (or, with `bindFrom`, a bind mount) on an existing folder; root only; taken off
// however the test ends.
class MountOn {
public:
    explicit MountOn(std::string where, const std::string& bindFrom = "") : where_(std::move(where)) {
        mounted_ = bindFrom.empty() ? ::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1M") == 0
                                    : ::mount(bindFrom.c_str(), where_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    MountOn(const MountOn&) = delete;
    MountOn& operator=(const MountOn&) = delete;
    ~MountOn() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Its folder was renamed with what holds it: taken off there.
    void movedTo(std::string where) { where_ = std::move(where); }

private:
    std::string where_;
    bool mounted_ = false;
};

// The real calls, with a hook after each file of a tree and stand-ins for the exchange and the flush.
class TreeCalls : public measure::CopyCalls {
public:
    std::function<void(const std::string&)> afterFile;
    std::function<int(int, const char*, const char*)> onExchange;
    std::function<int(int)> onSync;
    std::function<ssize_t(int, int, std::size_t)> onSendfile;

    void treeFileDone(const std::string& path) override {
        if (afterFile) afterFile(path);
    }
    int renameExchange(int folder, const char* from, const char* to) override {
        return onExchange ? onExchange(folder, from, to) : CopyCalls::renameExchange(folder, from, to);
    }
    int syncFileSystem(int fd) override { return onSync ? onSync(fd) : CopyCalls::syncFileSystem(fd); }
    ssize_t sendfile(int out, int in, std::size_t count) override {
        return onSendfile ? onSendfile(out, in, count) : CopyCalls::sendfile(out, in, count);
    }
};

}  // namespace testsupport

#pragma once
// A folder on a small FUSE file system of the tests' own (silent_fs.py, on python3-fusepy) that
// stops answering: the folder itself answers, as this user's own 0700 folder, and every name in
// it is looked up as missing, but a file made there is never answered, as on a share whose
// server went away after the first look. A test waits until a program is stuck there, then lets
// the file system go, which fails what still waits. Root only; unmounted however the test ends.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/loop_mount.h"
#include "support/temp_dir.h"

namespace testsupport {

class SilentMount {
public:
    // From the first file made in the folder, or from the first name looked up in it.
    enum class SilentFrom { Create, Look, List };
    explicit SilentMount(SilentFrom from = SilentFrom::Create) {
        ::mkdir(back().c_str(), 0700);
        ::mkdir(mount().c_str(), 0700);
        std::string said;
        if (::geteuid() != 0) {
            reason_ = "FUSE mounts need root here";
            return;
        }
        if (!runQuietly("/usr/bin/python3 -c 'import fusepy'", &said)) {
            reason_ = "python3-fusepy is not installed (tools/setup installs it): " + said;
            return;
        }
        int asked[2];
        if (::pipe2(asked, O_CLOEXEC) != 0) return;
        asked_ = asked[0];
        struct stat before {};
        ::stat(mount().c_str(), &before);
        server_ = ::fork();
        if (server_ == 0) {
            const int kept = ::dup(asked[1]);  // without close-on-exec: the server writes to it
            const std::string script = std::string(TRANSFER_SPEED_TEST_SUPPORT) + "/silent_fs.py";
            const std::string fd = std::to_string(kept);
            ::execl("/usr/bin/python3", "python3", script.c_str(), back().c_str(), mount().c_str(), fd.c_str(),
                    from == SilentFrom::Look   ? "look"
                    : from == SilentFrom::List ? "list"
                                               : "create",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(asked[1]);
        // Mounted once the folder is another device.
        for (int i = 0; i < 200 && !mounted_; ++i) {
            struct stat now {};
            mounted_ = ::stat(mount().c_str(), &now) == 0 && now.st_dev != before.st_dev;
            if (!mounted_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!mounted_) reason_ = "the test's FUSE file system did not mount";
    }
    SilentMount(const SilentMount&) = delete;
    SilentMount& operator=(const SilentMount&) = delete;
    ~SilentMount() {
        letGo();
        if (mounted_) ::umount2(mount().c_str(), MNT_DETACH);
        if (asked_ >= 0) ::close(asked_);
    }

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    std::string mount() const { return dir_ / "mnt"; }

    // Until a file made in the folder waits for an answer; false after `timeout`.
    bool waitUntilAsked(std::chrono::seconds timeout = std::chrono::seconds(30)) const {
        pollfd ready{asked_, POLLIN, 0};
        return ::poll(&ready, 1, int(std::chrono::milliseconds(timeout).count())) == 1 && (ready.revents & POLLIN);
    }
    // The server ends: the kernel fails every look-up still waiting on it.
    void letGo() {
        if (server_ <= 0) return;
        ::kill(server_, SIGKILL);
        ::waitpid(server_, nullptr, 0);
        server_ = -1;
    }

private:
    std::string back() const { return dir_ / "back"; }

    TempDir dir_;
    std::string reason_;
    pid_t server_ = -1;
    int asked_ = -1;
    bool mounted_ = false;
};

}  // namespace testsupport

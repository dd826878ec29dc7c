#pragma once
// A folder shown through a small FUSE file system of the tests' own (altering_fs.py, on
// python3-fusepy) whose files read back with one byte changed at a chosen offset, while what is
// written reaches the folder unchanged, and where asked, as slowly as a slow drive writes, and
// with a pause part way through each file, as a drive that stalls; its server can be frozen, as
// one that stops answering, and its connection aborted. Root only; unmounted however the test
// ends.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/loop_mount.h"
#include "support/temp_dir.h"

namespace testsupport {

class AlteringMount {
public:
    static constexpr long long kNoChange = -1;
    static constexpr long long kNoPause = -1;
    // `offset`: the byte that reads back changed, or kNoChange; `writeBytesPerSecond`: 0 for
    // writes as fast as the folder's own; `pauseAt`: the byte of each file whose write waits
    // `pause` first, or kNoPause.
    explicit AlteringMount(long long offset, unsigned long long writeBytesPerSecond = 0, long long pauseAt = kNoPause,
                           std::chrono::milliseconds pause = {}) {
        ::mkdir(back().c_str(), 0777);
        ::mkdir(mount().c_str(), 0777);
        std::string said;
        if (::geteuid() != 0) {
            reason_ = "FUSE mounts need root here";
            return;
        }
        if (!runQuietly("/usr/bin/python3 -c 'import fusepy'", &said)) {
            reason_ = "python3-fusepy is not installed (tools/setup installs it): " + said;
            return;
        }
        struct stat before {};
        ::stat(mount().c_str(), &before);
        server_ = ::fork();
        if (server_ == 0) {
            const std::string script = std::string(TRANSFER_SPEED_TEST_SUPPORT) + "/altering_fs.py";
            const std::string at = std::to_string(offset), rate = std::to_string(writeBytesPerSecond),
                              pausedByte = std::to_string(pauseAt), pauseFor = std::to_string(pause.count());
            ::execl("/usr/bin/python3", "python3", script.c_str(), back().c_str(), mount().c_str(), at.c_str(),
                    rate.c_str(), pausedByte.c_str(), pauseFor.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Mounted once the folder is another device.
        for (int i = 0; i < 200 && !mounted_; ++i) {
            struct stat now {};
            mounted_ = ::stat(mount().c_str(), &now) == 0 && now.st_dev != before.st_dev;
            if (!mounted_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!mounted_) reason_ = "the test's FUSE file system did not mount";
        struct stat now {};
        if (mounted_ && ::stat(mount().c_str(), &now) == 0) device_ = now.st_dev;
    }
    AlteringMount(const AlteringMount&) = delete;
    AlteringMount& operator=(const AlteringMount&) = delete;
    ~AlteringMount() {
        thaw();
        if (mounted_) ::umount2(mount().c_str(), MNT_DETACH);
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    std::string back() const { return dir_ / "back"; }
    std::string mount() const { return dir_ / "mnt"; }

    // The server stops answering as a frozen one does (SIGSTOP): a request it has taken waits,
    // in the kernel, whatever signal its caller gets; thaw() lets it go on.
    void freeze() {
        if (server_ > 0 && !frozen_) frozen_ = ::kill(server_, SIGSTOP) == 0;
    }
    void thaw() {
        if (frozen_) ::kill(server_, SIGCONT);
        frozen_ = false;
    }
    // Root aborts the mount's connection, as writing to /sys/fs/fuse/connections/N/abort does
    // (its control file system mounted here in the test's folder): every request waiting on the
    // server fails at once, and every later one too. False where it could not be written.
    bool abortConnection() {
        const std::string control = dir_ / "control";
        ::mkdir(control.c_str(), 0700);
        if (!mounted_ || ::mount("fusectl", control.c_str(), "fusectl", 0, nullptr) != 0) return false;
        const std::string abort = control + "/" + std::to_string(minor(device_)) + "/abort";
        const int fd = ::open(abort.c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && ::write(fd, "1", 1) == 1;
        if (fd >= 0) ::close(fd);
        ::umount2(control.c_str(), MNT_DETACH);
        return written;
    }

private:
    TempDir dir_;
    std::string reason_;
    pid_t server_ = -1;
    bool mounted_ = false;
    bool frozen_ = false;
    dev_t device_ = 0;
};

}  // namespace testsupport

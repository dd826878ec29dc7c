#pragma once
// A fake USB stick on a small FUSE file system of the tests' own (fake_stick_fs.py, on
// python3-fusepy): it claims `claimed` bytes and keeps `stored`, each block past them written over
// the block its number wraps to (or, by `past`, refused as a full drive or failed as a broken one);
// with `rate` (bytes per second), as slow as a drive of that speed, after a cache of its own where
// asked; reads as slow, and O_DIRECT refused, where asked. Mounted on a folder of the test's temp folder; root only;
// let go and unmounted however the test ends.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/loop_mount.h"
#include "support/temp_dir.h"

namespace testsupport {

class FakeStickMount {
public:
    enum class Past { Wrap, Full, Fail };
    struct Shape {
        unsigned long long claimed = 0;
        unsigned long long stored = 0;
        unsigned long long rate = 0;  // bytes per second; 0 for as fast as the server goes
        Past past = Past::Wrap;
        unsigned long long fast = 0;  // the first bytes written go at fastRate: a cache
        unsigned long long fastRate = 0;
        unsigned long long readRate = 0;  // bytes per second read; 0 for as fast as the server goes
        bool refusesDirect = false;       // O_DIRECT refused with EINVAL
    };
    FakeStickMount(unsigned long long claimed, unsigned long long stored, unsigned long long rate = 0,
                   Past past = Past::Wrap)
        : FakeStickMount(Shape{.claimed = claimed, .stored = stored, .rate = rate, .past = past}) {}
    explicit FakeStickMount(const Shape& shape) {
        ::mkdir(mount().c_str(), 0755);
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
            const std::string script = std::string(TRANSFER_SPEED_TEST_SUPPORT) + "/fake_stick_fs.py";
            const std::string claimed = std::to_string(shape.claimed), stored = std::to_string(shape.stored),
                              rate = std::to_string(shape.rate), fast = std::to_string(shape.fast),
                              fastRate = std::to_string(shape.fastRate), readRate = std::to_string(shape.readRate);
            const char* past = shape.past == Past::Wrap ? "wrap" : shape.past == Past::Full ? "full" : "fail";
            ::execl("/usr/bin/python3", "python3", script.c_str(), mount().c_str(), claimed.c_str(), stored.c_str(),
                    rate.c_str(), past, fast.c_str(), fastRate.c_str(), readRate.c_str(),
                    shape.refusesDirect ? "refuse" : "take", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !mounted_; ++i) {
            struct stat now {};
            mounted_ = ::stat(mount().c_str(), &now) == 0 && now.st_dev != before.st_dev;
            if (!mounted_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!mounted_) reason_ = "the test's FUSE file system did not mount";
    }
    FakeStickMount(const FakeStickMount&) = delete;
    FakeStickMount& operator=(const FakeStickMount&) = delete;
    ~FakeStickMount() {
        if (mounted_) ::umount2(mount().c_str(), MNT_DETACH);
        if (server_ > 0) {
            ::kill(server_, SIGKILL);
            ::waitpid(server_, nullptr, 0);
        }
    }

    bool mounted() const { return mounted_; }
    // Taken off its folder at once, as a stick pulled out: what holds it open still reaches it.
    void pullOut() {
        if (mounted_) ::umount2(mount().c_str(), MNT_DETACH);
        mounted_ = false;
    }
    const std::string& reason() const { return reason_; }
    std::string mount() const { return dir_ / "stick"; }

private:
    TempDir dir_;
    std::string reason_;
    pid_t server_ = -1;
    bool mounted_ = false;
};

}  // namespace testsupport

#pragma once
// The real file system with a copy slow enough to watch: the program's own copy (its stop checks,
// its progress reports, its clean-up), through system calls that move one small piece after a
// pause. The copy is made under a hidden temporary name in the destination's folder, as on a
// file system without unnamed files, so that a test sees the partial file while the copy runs.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <sys/stat.h>

#include "measure/copy/file_copy.h"
#include "support/fault_files.h"

namespace testsupport {

class SlowCalls : public measure::CopyCalls {
public:
    std::chrono::milliseconds pause{10};
    std::atomic<bool> moved{false};  // the copy has asked for its first piece

    // Each piece is taken from the source after the pause and written out of the pipe at once.
    ssize_t splice(int in, int out, std::size_t count) override {
        struct stat status {};
        if (::fstat(out, &status) == 0 && S_ISFIFO(status.st_mode)) {
            moved = true;
            std::this_thread::sleep_for(pause);
        }
        return CopyCalls::splice(in, out, count);
    }
    int openUnnamed(int, mode_t) override {
        errno = EOPNOTSUPP;
        return -1;
    }
};

class SlowFiles : public FaultFiles {
public:
    SlowCalls calls;
    std::size_t piece = std::size_t(64) << 10;  // moved after each pause
    std::atomic<int> copies{0};
    std::atomic<bool> begun{false};          // the timed step has begun: its first call is here
    std::chrono::milliseconds cacheDrop{0};  // as long as writing back a source just written

    void dropCachedPages(const measure::Source& source) override {
        begun = true;
        std::this_thread::sleep_for(cacheDrop);
        FaultFiles::dropCachedPages(source);
    }

    measure::CopyResult copyFile(const measure::Source& source, const measure::Destination& destination,
                                 const measure::CopyControl& control) override {
        ++copies;
        return measure::copyFile(source, destination, control, {.window = 4 * piece, .piece = piece, .calls = &calls});
    }
};

}  // namespace testsupport

// The copy on real files, with single system calls made to refuse or fail through the copy's
// seam where no real file can be made to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "measure/copy/file_copy.h"
#include "support/bind_mount.h"
#include "support/loop_mount.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace measure;
using namespace testsupport;

namespace {

// The real calls, each of which a test may replace, and an ordered log of what reached the drive.
class ScriptedCalls : public CopyCalls {
public:
    std::function<ssize_t(int, int, std::size_t)> onSplice;  // into the pipe and out of it
    std::function<ssize_t(int, int, std::size_t)> onSendfile;
    std::function<ssize_t(int, void*, std::size_t)> onRead;
    std::function<int(off_t, off_t, unsigned)> onSync;  // answers instead of the call when set
    std::function<void()> onFlush;                      // runs before the final flush
    std::function<int(int, int, const char*)> onLink;   // answers instead of the call when set
    std::function<int(int, const char*, const char*)> onRename;
    bool noMemory = false;
    bool noPipe = false;
    bool noUnnamed = false;
    std::vector<std::string> log;

    int openPipe(int ends[2]) override {
        if (!noPipe) return CopyCalls::openPipe(ends);
        errno = EMFILE;
        return -1;
    }
    ssize_t splice(int in, int out, std::size_t count) override {
        return onSplice ? onSplice(in, out, count) : CopyCalls::splice(in, out, count);
    }
    ssize_t sendfile(int out, int in, std::size_t count) override {
        return onSendfile ? onSendfile(out, in, count) : CopyCalls::sendfile(out, in, count);
    }
    ssize_t read(int fd, void* buffer, std::size_t count) override {
        return onRead ? onRead(fd, buffer, count) : CopyCalls::read(fd, buffer, count);
    }
    int syncFileRange(int fd, off_t offset, off_t count, unsigned flags) override {
        if (onSync) return onSync(offset, count, flags);
        log.push_back(std::string(flags & SYNC_FILE_RANGE_WAIT_AFTER ? "wait " : "write ") + std::to_string(offset) +
                      "+" + std::to_string(count));
        return CopyCalls::syncFileRange(fd, offset, count, flags);
    }
    void* allocate(std::size_t bytes) override { return noMemory ? nullptr : CopyCalls::allocate(bytes); }
    int openUnnamed(int folder, mode_t mode) override {
        if (!noUnnamed) return CopyCalls::openUnnamed(folder, mode);
        errno = EOPNOTSUPP;
        return -1;
    }
    int fdatasync(int fd) override {
        if (onFlush) onFlush();
        return CopyCalls::fdatasync(fd);
    }
    int linkName(int fd, int folder, const char* name) override {
        return onLink ? onLink(fd, folder, name) : CopyCalls::linkName(fd, folder, name);
    }
    int renameNoReplace(int folder, const char* from, const char* to) override {
        return onRename ? onRename(folder, from, to) : CopyCalls::renameNoReplace(folder, from, to);
    }
};

ssize_t c_splice(int in, int out, std::size_t count) { return CopyCalls::real().splice(in, out, count); }

// The call of splice that empties the pipe into the destination, not the one that fills it.
bool intoDestination(int in) {
    struct stat status {};
    return ::fstat(in, &status) == 0 && S_ISFIFO(status.st_mode);
}

CopyControl reporting(std::function<void(std::uint64_t, std::uint64_t)> progress) {
    CopyControl control;
    control.progress = std::move(progress);
    return control;
}

CopyControl stoppable(std::stop_token stop) {
    CopyControl control;
    control.stop = std::move(stop);
    return control;
}

ssize_t failWith(int error) {
    errno = error;
    return -1;
}

struct FileCopy : ::testing::Test {
    TempDir dir;
    std::string source = dir / "source";
    std::string destination = dir / "destination";
    ScriptedCalls calls;
    CopyOptions options{.calls = &calls};

    CopyResult copy(const CopyControl& control = {}) {
        return copyFile(source, Destination(destination), control, options);
    }
    // Nothing but the source in the folder: no copy under its name, no stray file beside it.
    bool onlySourceLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path() != source) return false;
        return true;
    }
};

}  // namespace

TEST_F(FileCopy, EveryMethodCopiesExactly) {
    for (const CopyMethod method : {CopyMethod::Splice, CopyMethod::Sendfile, CopyMethod::ReadWrite}) {
        for (const std::size_t size : {std::size_t(0), std::size_t(1), (std::size_t(17) << 20) + 7}) {
            const std::string bytes = patternBytes(size);
            writeFile(source, bytes);
            ::unlink(destination.c_str());
            options.firstMethod = method;
            const CopyResult result = copy();
            EXPECT_TRUE(result.copied) << describe(method) << " " << size << ": " << describe(result.failedStep);
            EXPECT_EQ(result.method, method);
            EXPECT_TRUE(result.windowed && result.unnamed && result.fallbacks.empty());
            EXPECT_EQ(result.bytes, size);
            EXPECT_EQ(result.onDrive, size);
            EXPECT_TRUE(readFile(destination) == bytes) << describe(method) << " " << size;
        }
    }
}

// Each window goes to the drive as soon as it is full; the one before it is waited for and only
// then counts as done; the last ones are done with the final flush.
TEST_F(FileCopy, HandsEachWindowToTheDriveAndReportsOnlyWhatIsThere) {
    writeFile(source, patternBytes(200 << 10));
    options.window = 64 << 10;
    options.piece = 16 << 10;
    const CopyControl control = reporting([&](std::uint64_t done, std::uint64_t total) {
        calls.log.push_back("done " + std::to_string(done) + "/" + std::to_string(total));
    });
    ASSERT_TRUE(copy(control).copied);
    // The log's invariants, whatever the exact interleaving: the first report before any data,
    // each window written in order and handed on before it is waited for, no report of bytes
    // whose window's wait has not completed, and the whole only after the final flush.
    const std::uint64_t total = 200 << 10;
    ASSERT_FALSE(calls.log.empty());
    EXPECT_EQ(calls.log.front(), "done 0/204800");  // the data starts to move
    std::uint64_t writtenTo = 0, waitedTo = 0, reported = 0;
    std::set<std::uint64_t> handedOn;  // the windows' offsets
    bool probed = false;
    for (const std::string& entry : calls.log) {
        std::uint64_t offset = 0, length = 0, done = 0, of = 0;
        if (std::sscanf(entry.c_str(), "write %" SCNu64 "+%" SCNu64, &offset, &length) == 2) {
            if (length == 0) {  // the probe, before any data
                EXPECT_EQ(writtenTo, 0u) << entry;
                probed = true;
                continue;
            }
            EXPECT_EQ(offset, writtenTo) << entry;  // in order, each byte once
            writtenTo = offset + length;
            handedOn.insert(offset);
        } else if (std::sscanf(entry.c_str(), "wait %" SCNu64 "+%" SCNu64, &offset, &length) == 2) {
            EXPECT_TRUE(handedOn.count(offset)) << entry << ": waited for before it was handed on";
            EXPECT_EQ(offset, waitedTo) << entry;
            waitedTo = offset + length;
        } else if (std::sscanf(entry.c_str(), "done %" SCNu64 "/%" SCNu64, &done, &of) == 2) {
            EXPECT_EQ(of, total) << entry;
            EXPECT_GE(done, reported) << entry;
            if (done < total) {
                EXPECT_LE(done, waitedTo) << entry << ": reported before its window's wait completed";
            }
            reported = done;
        } else {
            ADD_FAILURE() << "unexpected: " << entry;
        }
    }
    EXPECT_TRUE(probed);
    EXPECT_EQ(writtenTo, total);
    EXPECT_GE(handedOn.size(), 3u);                     // in windows, not in one piece
    EXPECT_EQ(calls.log.back(), "done 204800/204800");  // after the final flush
}

// The drive is waited for beside the copy, not in its way: while the first window's write-back
// is waited for, the copy is already filling the third.
TEST_F(FileCopy, FillsTheNextWindowWhileTheDriveWritesTheLast) {
    writeFile(source, patternBytes(256 << 10));
    options.window = options.piece = 64 << 10;
    std::atomic<std::uint64_t> written{0};
    calls.onSplice = [&](int in, int out, std::size_t count) {
        const ssize_t moved = c_splice(in, out, count);
        if (moved > 0 && intoDestination(in)) written += std::uint64_t(moved);
        return moved;
    };
    bool filledMeanwhile = false;
    calls.onSync = [&](off_t offset, off_t, unsigned flags) {
        if (flags & SYNC_FILE_RANGE_WAIT_AFTER && offset == 0) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (written < (std::uint64_t(128) << 10) + 1 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            filledMeanwhile = written > std::uint64_t(128) << 10;
        }
        return 0;
    };
    ASSERT_TRUE(copy().copied);
    EXPECT_TRUE(filledMeanwhile);
}

// Windows start small and grow while the drive keeps up; on a drive that writes slowly they
// stay small, and on one that slows down they shrink again, so that a stop need not wait long for
// what the drive still has to write. Whatever the sizes in between, each report of progress
// follows a finished wait for what it reports.
TEST_F(FileCopy, WindowsFitTheDrive) {
    constexpr off_t kMiB = 1 << 20;
    struct Case {
        const char* drive;
        std::size_t mebibytes;  // copied
        std::chrono::milliseconds wait;
        int fastWaits;  // waits that end at once before the drive takes `wait` for each
        off_t largest;  // the largest window handed over
        off_t settles;  // the smallest full window handed after the largest
    } cases[] = {
        {"fast", 32, std::chrono::milliseconds(0), 0, 8 * kMiB, 8 * kMiB},           // reaches the largest window
        {"slow", 24, std::chrono::milliseconds(200), 0, kMiB, kMiB},                 // stays at the smallest
        {"fast, then slow", 40, std::chrono::milliseconds(200), 4, 8 * kMiB, kMiB},  // grows, then shrinks back
    };
    for (const Case& c : cases) {
        const std::string bytes = patternBytes(c.mebibytes << 20);
        writeFile(source, bytes);
        ::unlink(destination.c_str());
        std::vector<off_t> handed;
        std::mutex mutex;
        off_t waitedUpTo = 0;  // the end of the last window the drive was waited for
        bool reportedAhead = false;
        int waits = 0;
        calls.onSync = [&](off_t offset, off_t count, unsigned flags) {
            if (flags & SYNC_FILE_RANGE_WAIT_AFTER) {
                if (++waits > c.fastWaits) std::this_thread::sleep_for(c.wait);
                const std::lock_guard lock(mutex);
                waitedUpTo = offset + count;
            } else if (count > 0) {
                handed.push_back(count);
            }
            return 0;  // the final flush writes it all
        };
        const CopyControl control = reporting([&](std::uint64_t done, std::uint64_t total) {
            const std::lock_guard lock(mutex);
            if (done > 0 && done < total && off_t(done) != waitedUpTo) reportedAhead = true;
        });
        ASSERT_TRUE(copy(control).copied) << c.drive;
        EXPECT_TRUE(readFile(destination) == bytes) << c.drive;
        EXPECT_FALSE(reportedAhead) << c.drive;
        ASSERT_FALSE(handed.empty()) << c.drive;
        const auto largest = std::max_element(handed.begin(), handed.end());
        EXPECT_EQ(*largest, c.largest) << c.drive;
        if (handed.end() - largest > 2)
            EXPECT_EQ(*std::min_element(largest, handed.end() - 1), c.settles) << c.drive;
        else
            ADD_FAILURE() << c.drive << ": too few windows after the largest to tell";
        EXPECT_TRUE(std::all_of(handed.begin(), handed.end() - 1, [](off_t n) { return n >= kMiB; })) << c.drive;
    }
}

// Each fallback reads on from what has reached the destination: data the refused method had
// taken from the source but not written is read again.
TEST_F(FileCopy, FallsBackOnlyWhereAMethodIsRefused) {
    const std::string bytes = patternBytes((std::size_t(9) << 20) + 3);
    const auto refused = [](int, int, std::size_t) { return failWith(EINVAL); };
    const auto none = [](int, int, std::size_t) { return ssize_t(0); };
    using F = Fallback;
    struct Case {
        const char* what;
        std::function<void(ScriptedCalls&, CopyOptions&)> arrange;
        CopyMethod method;
        std::vector<Fallback> fallbacks;
        int windowingRefused;
    } cases[] = {
        {"no pipe to be had",
         [](ScriptedCalls& c, CopyOptions&) { c.noPipe = true; },
         CopyMethod::Sendfile,
         {F{CopyMethod::Splice, EMFILE}},
         0},
        {"splice refused into the destination",
         [](ScriptedCalls& c, CopyOptions&) {
             c.onSplice = [](int in, int out, std::size_t count) {
                 return intoDestination(in) ? failWith(EINVAL) : c_splice(in, out, count);
             };
         },
         CopyMethod::Sendfile,
         {F{CopyMethod::Splice, EINVAL}},
         0},
        {"splice answers 0 at once",
         [&](ScriptedCalls& c, CopyOptions&) { c.onSplice = none; },
         CopyMethod::Sendfile,
         {F{CopyMethod::Splice, 0}},
         0},
        {"splice stops writing halfway through its third piece",
         [](ScriptedCalls& c, CopyOptions&) {
             c.onSplice = [drains = 0](int in, int out, std::size_t count) mutable {
                 if (!intoDestination(in)) return c_splice(in, out, count);
                 ++drains;
                 if (drains < 3) return c_splice(in, out, count);
                 return drains == 3 ? c_splice(in, out, count / 2) : ssize_t(0);
             };
         },
         CopyMethod::Sendfile,
         {F{CopyMethod::Splice, 0}},
         0},
        {"splice and sendfile refused",
         [&](ScriptedCalls& c, CopyOptions&) { c.onSplice = c.onSendfile = refused; },
         CopyMethod::ReadWrite,
         {F{CopyMethod::Splice, EINVAL}, F{CopyMethod::Sendfile, EINVAL}},
         0},
        {"sendfile first, answering 0 at once",
         [&](ScriptedCalls& c, CopyOptions& o) {
             o.firstMethod = CopyMethod::Sendfile;
             c.onSendfile = none;
         },
         CopyMethod::ReadWrite,
         {F{CopyMethod::Sendfile, 0}},
         0},
        {"sync_file_range refused",
         [](ScriptedCalls& c, CopyOptions&) {
             c.onSync = [](off_t, off_t, unsigned) { return int(failWith(ESPIPE)); };
         },
         CopyMethod::Splice,
         {},
         ESPIPE},
        // A container's seccomp filter answers a call it does not allow with EPERM.
        {"splice and sendfile refused by a seccomp filter",
         [](ScriptedCalls& c, CopyOptions&) {
             c.onSplice = c.onSendfile = [](int, int, std::size_t) { return failWith(EPERM); };
         },
         CopyMethod::ReadWrite,
         {F{CopyMethod::Splice, EPERM}, F{CopyMethod::Sendfile, EPERM}},
         0},
        {"sync_file_range refused by a seccomp filter",
         [](ScriptedCalls& c, CopyOptions&) { c.onSync = [](off_t, off_t, unsigned) { return int(failWith(EPERM)); }; },
         CopyMethod::Splice,
         {},
         EPERM},
        {"no pipe, sendfile answers 0, and no windowing",
         [&](ScriptedCalls& c, CopyOptions&) {
             c.noPipe = true;
             c.onSendfile = none;
             c.onSync = [](off_t, off_t, unsigned) { return int(failWith(EOPNOTSUPP)); };
         },
         CopyMethod::ReadWrite,
         {F{CopyMethod::Splice, EMFILE}, F{CopyMethod::Sendfile, 0}},
         EOPNOTSUPP},
    };
    writeFile(source, bytes);
    for (const Case& c : cases) {
        ::unlink(destination.c_str());
        calls = ScriptedCalls();
        options = CopyOptions{.calls = &calls};
        c.arrange(calls, options);
        std::vector<std::uint64_t> reports;
        const CopyResult result = copy(reporting([&](std::uint64_t done, std::uint64_t) { reports.push_back(done); }));
        EXPECT_TRUE(result.copied) << c.what << ": " << describe(result.failedStep);
        EXPECT_EQ(result.method, c.method) << c.what;
        EXPECT_TRUE(result.fallbacks == c.fallbacks) << c.what;
        EXPECT_EQ(result.windowingRefused, c.windowingRefused) << c.what;
        EXPECT_EQ(result.windowed, c.windowingRefused == 0) << c.what;
        EXPECT_EQ(result.bytes, bytes.size()) << c.what;
        EXPECT_TRUE(readFile(destination) == bytes) << c.what;
        // Without the windowing nothing is known to be on the drive before the final flush.
        // Reports start at 0, only grow, and end at the size; in between come the windows, if any.
        ASSERT_GE(reports.size(), 2u) << c.what;
        EXPECT_EQ(reports.front(), 0u) << c.what;
        EXPECT_EQ(reports.back(), bytes.size()) << c.what;
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << c.what;
        EXPECT_EQ(reports.size() > 2, result.windowed) << c.what;
    }
}

TEST_F(FileCopy, FailuresAndStopsLeaveNothingBehind) {
    writeFile(source, patternBytes(std::size_t(20) << 20));
    std::stop_source stopper;
    struct Case {
        const char* what;
        std::function<void(ScriptedCalls&, CopyOptions&)> arrange;
        CopyStep step;
        int error;
    } cases[] = {
        {"an I/O error writing after data moved",
         [](ScriptedCalls& c, CopyOptions&) {
             c.onSplice = [n = 0](int in, int out, std::size_t count) mutable {
                 return ++n < 4 ? c_splice(in, out, count) : failWith(EIO);  // the second piece's write
             };
         },
         CopyStep::Transfer, EIO},
        // A method may be given up only before it moved anything: part of the file written its
        // way and the rest another's would hide what went wrong.
        {"a refusal after data moved",
         [](ScriptedCalls& c, CopyOptions&) {
             c.onSplice = [n = 0](int in, int out, std::size_t count) mutable {
                 return ++n < 4 ? c_splice(in, out, count) : failWith(EINVAL);
             };
         },
         CopyStep::Transfer, EINVAL},
        {"a write error the drive reports for a window",
         [](ScriptedCalls& c, CopyOptions&) {
             c.onSync = [](off_t offset, off_t, unsigned flags) {
                 return flags & SYNC_FILE_RANGE_WAIT_AFTER && offset > 0 ? int(failWith(EIO)) : 0;
             };
         },
         CopyStep::Flush, EIO},
        {"a failure thrown while a window is handed to the drive",
         [](ScriptedCalls& c, CopyOptions&) {
             c.onSync = [](off_t offset, off_t, unsigned) -> int {
                 if (offset > 0) throw std::runtime_error("broken");
                 return 0;
             };
         },
         CopyStep::Transfer, EIO},
        {"the source ends early",
         [](ScriptedCalls& c, CopyOptions& o) {
             o.firstMethod = CopyMethod::ReadWrite;
             c.onRead = [n = 0](int fd, void* buffer, std::size_t count) mutable {
                 return ++n < 3 ? ::read(fd, buffer, count) : ssize_t(0);
             };
         },
         CopyStep::SourceShrank, 0},
        {"no memory for the read/write buffer",
         [](ScriptedCalls& c, CopyOptions& o) {
             c.noMemory = true;
             o.firstMethod = CopyMethod::ReadWrite;
         },
         CopyStep::Allocate, ENOMEM},
        {"no memory, then splice and sendfile refused",
         [](ScriptedCalls& c, CopyOptions&) {
             c.noMemory = true;
             c.onSplice = c.onSendfile = [](int, int, std::size_t) { return failWith(ENOSYS); };
         },
         CopyStep::Allocate, ENOMEM},
        {"a failure thrown out of a call",
         [](ScriptedCalls& c, CopyOptions&) {
             c.onSplice = [](int, int, std::size_t) -> ssize_t { throw std::runtime_error("broken"); };
         },
         CopyStep::Transfer, EIO},
        {"a named copy that fails",
         [](ScriptedCalls& c, CopyOptions&) {
             c.noUnnamed = true;
             c.onSplice = [n = 0](int in, int out, std::size_t count) mutable {
                 return ++n < 3 ? c_splice(in, out, count) : failWith(EIO);
             };
         },
         CopyStep::Transfer, EIO},
        {"a stop request",
         [&](ScriptedCalls& c, CopyOptions&) {
             c.onSplice = [&, n = 0](int in, int out, std::size_t count) mutable {
                 if (++n == 5) stopper.request_stop();
                 return c_splice(in, out, count);
             };
         },
         CopyStep::Stopped, 0},
        // After the last piece nothing more is moved, but the flush can take seconds: a stop
        // asked for meanwhile still discards the copy rather than naming it.
        {"a stop request during the final flush",
         [&](ScriptedCalls& c, CopyOptions&) { c.onFlush = [&] { stopper.request_stop(); }; }, CopyStep::Stopped, 0},
        {"a stop request during the final flush of a copy under a temporary name",
         [&](ScriptedCalls& c, CopyOptions&) {
             c.noUnnamed = true;
             c.onFlush = [&] { stopper.request_stop(); };
         },
         CopyStep::Stopped, 0},
        {"a stop request while the last window is handed to the drive",
         [&](ScriptedCalls& c, CopyOptions&) {
             c.onSync = [&](off_t offset, off_t count, unsigned flags) {
                 if (!(flags & SYNC_FILE_RANGE_WAIT_AFTER) && offset + count == off_t(20) << 20) stopper.request_stop();
                 return 0;
             };
         },
         CopyStep::Stopped, 0},
    };
    for (const Case& c : cases) {
        calls = ScriptedCalls();
        options = CopyOptions{.calls = &calls};
        stopper = std::stop_source();
        c.arrange(calls, options);
        const CopyResult result = copy(stoppable(stopper.get_token()));
        EXPECT_FALSE(result.copied) << c.what;
        EXPECT_EQ(result.failedStep, c.step) << c.what << ": " << describe(result.failedStep);
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_TRUE(onlySourceLeft()) << c.what;
    }
}

// A copy that ends early still counts what reached the drive: here the drive takes a while with
// the first window while the copy, two windows in, fails or is stopped. Its result counts that
// window, as the last report of progress does.
TEST_F(FileCopy, EndingEarlyCountsTheWindowTheDriveWasStillWriting) {
    constexpr std::uint64_t kWindow = 64 << 10;
    writeFile(source, patternBytes(4 * kWindow));
    std::stop_source stopper;
    struct Case {
        const char* what;
        bool fail;  // fails the first write past the second window; else stopped at its end
        CopyStep step;
        int error;
    } cases[] = {
        {"an I/O error", true, CopyStep::Transfer, EIO},
        {"a stop request", false, CopyStep::Stopped, 0},
    };
    for (const Case& c : cases) {
        calls = ScriptedCalls();
        options = CopyOptions{.window = kWindow, .piece = kWindow, .calls = &calls};
        stopper = std::stop_source();
        std::atomic<std::uint64_t> written{0};
        calls.onSplice = [&](int in, int out, std::size_t count) {
            if (!intoDestination(in)) return c_splice(in, out, count);
            if (written >= 2 * kWindow) return failWith(EIO);
            const ssize_t moved = c_splice(in, out, count);
            if (moved > 0) written += std::uint64_t(moved);
            if (written >= 2 * kWindow && !c.fail) stopper.request_stop();  // seen before the next piece
            return moved;
        };
        calls.onSync = [](off_t offset, off_t, unsigned flags) {
            if (flags & SYNC_FILE_RANGE_WAIT_AFTER && offset == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return 0;
        };
        std::atomic<std::uint64_t> lastReport{0};
        CopyControl control = stoppable(stopper.get_token());
        control.progress = [&](std::uint64_t done, std::uint64_t) { lastReport = done; };
        const CopyResult result = copy(control);
        EXPECT_EQ(result.failedStep, c.step) << c.what << ": " << describe(result.failedStep);
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_EQ(result.bytes, 2 * kWindow) << c.what;
        EXPECT_EQ(result.onDrive, kWindow) << c.what;
        EXPECT_EQ(lastReport, kWindow) << c.what;
        EXPECT_TRUE(onlySourceLeft()) << c.what;
    }
}

TEST_F(FileCopy, KeepsPermissionBitsLessTheUmaskAndTheModificationTime) {
    writeFile(source, "data");
    ASSERT_EQ(::chmod(source.c_str(), 0754), 0);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    for (const bool unnamed : {true, false}) {
        ::unlink(destination.c_str());
        calls.noUnnamed = !unnamed;
        const mode_t oldMask = ::umask(027);
        const CopyResult result = copy();
        ::umask(oldMask);
        ASSERT_TRUE(result.copied);
        EXPECT_EQ(result.unnamed, unnamed);
        struct stat status {};
        ASSERT_EQ(::stat(destination.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0750u);
        EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
        EXPECT_EQ(status.st_mtim.tv_nsec, 123456789);
        EXPECT_EQ(status.st_ino, result.inode);
    }
}

// Whatever is at the name, before the copy or appearing during it, is left exactly as it was.
TEST_F(FileCopy, NeverTouchesWhatIsAtTheName) {
    writeFile(source, patternBytes(std::size_t(20) << 20));
    writeFile(dir / "victim", "victim");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    const CopyResult beforehand = copyFile(source, Destination(dir / "victim"), {}, options);
    EXPECT_EQ(beforehand.failedStep, CopyStep::CreateDestination);
    EXPECT_EQ(beforehand.error, EEXIST);
    for (const std::string& special : {dir / "fifo", dir / "folder", dir / "folder/"})
        EXPECT_EQ(copyFile(source, Destination(special), {}, options).failedStep, CopyStep::CreateDestination)
            << special;
    EXPECT_EQ(readFile(dir / "victim"), "victim");
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));

    // A link planted at the name while the copy runs: the named copy fails, the link stays.
    for (const bool unnamed : {true, false}) {
        calls = ScriptedCalls();
        calls.noUnnamed = !unnamed;
        calls.onSplice = [&, n = 0](int in, int out, std::size_t count) mutable {
            if (++n == 3) {
                ::unlink(destination.c_str());  // the named copy's own file, where there is one
                EXPECT_EQ(::symlink((dir / "victim").c_str(), destination.c_str()), 0);
            }
            return c_splice(in, out, count);
        };
        const CopyResult result = copy();
        EXPECT_FALSE(result.copied);
        EXPECT_EQ(result.failedStep, CopyStep::Name) << unnamed << ": " << describe(result.failedStep);
        EXPECT_TRUE(std::filesystem::is_symlink(destination)) << unnamed;
        EXPECT_EQ(readFile(dir / "victim"), "victim") << unnamed;
        ::unlink(destination.c_str());
    }
}

// Where the folder holds no unnamed files, the copy is made under a hidden temporary name and
// gets its name only when complete: by a link of its own descriptor, or where the file system
// has no hard links by a rename that never replaces. Each fails on a name taken meanwhile, and
// nothing of the copy's is left after a failure.
TEST_F(FileCopy, TemporaryNameBecomesTheNameOnlyWhenComplete) {
    const std::string bytes = patternBytes(std::size_t(3) << 20);
    writeFile(source, bytes);
    const auto refused = [](int error) { return [error](auto...) { return int(failWith(error)); }; };
    const auto noLinks = [&](ScriptedCalls& c) { c.onLink = refused(EPERM); };
    std::string temporary;  // the hidden name, as seen during the copy
    const std::string moved = dir / "moved";
    const auto plantAtTheName = [&] { writeFile(destination, "planted"); };
    // The folder's other users may rename the copy away and put their own file in its place.
    const auto swapTheTemporaryName = [&] {
        ASSERT_EQ(::rename(temporary.c_str(), moved.c_str()), 0);
        writeFile(temporary, "planted");
    };
    struct Case {
        const char* what;
        std::function<void(ScriptedCalls&)> arrange;
        std::function<void()> duringCopy;  // with the copy under its temporary name
        bool copied;
    } cases[] = {
        {"a link of the copy's own file", [](ScriptedCalls&) {}, [] {}, true},
        {"a rename where links are refused", noLinks, [] {}, true},
        {"a file planted at the name, with links", [](ScriptedCalls&) {}, plantAtTheName, false},
        {"a file planted at the name, with a rename", noLinks, plantAtTheName, false},
        {"links and renames refused",
         [&](ScriptedCalls& c) {
             c.onLink = refused(EOPNOTSUPP);
             c.onRename = refused(EINVAL);
         },
         [] {}, false},
        {"the temporary name swapped, with links: the copy's own file is named", [](ScriptedCalls&) {},
         swapTheTemporaryName, true},
        {"the temporary name swapped, with a rename: the other file is never named", noLinks, swapTheTemporaryName,
         false},
    };
    for (const Case& c : cases) {
        for (const std::string& path : {destination, moved}) std::filesystem::remove(path);
        calls = ScriptedCalls();
        options = CopyOptions{.piece = 1 << 20, .calls = &calls};
        calls.noUnnamed = true;
        c.arrange(calls);
        temporary.clear();
        calls.onSplice = [&, n = 0](int in, int out, std::size_t count) mutable {
            if (++n == 3) {
                for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                    if (entry.path().filename().string().rfind(kTemporaryNamePrefix, 0) == 0) temporary = entry.path();
                EXPECT_FALSE(temporary.empty()) << c.what;
                EXPECT_FALSE(std::filesystem::exists(destination)) << c.what;
                if (!temporary.empty()) c.duringCopy();
            }
            return c_splice(in, out, count);
        };
        const CopyResult result = copy();
        EXPECT_EQ(result.copied, c.copied) << c.what << ": " << describe(result.failedStep);
        EXPECT_TRUE(result.temporaryName) << c.what;
        if (c.copied)
            EXPECT_TRUE(readFile(destination) == bytes) << c.what;
        else
            EXPECT_EQ(result.failedStep, CopyStep::Name) << c.what << ": " << describe(result.failedStep);
        // Besides the source and the copy, only what others made is left, as they left it.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string found = entry.path();
            if (found == source || found == moved || (c.copied && found == destination)) continue;
            EXPECT_EQ(readFile(found), "planted") << c.what << ": " << found;
            std::filesystem::remove(found);
        }
    }
}

// With only two descriptors left, the destination takes one and the pipe, which needs two, is
// done without: the copy falls back on sendfile instead of failing to create the destination.
TEST_F(FileCopy, DestinationComesBeforeThePipeWhereDescriptorsAreShort) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "under the sanitizers their checks need descriptors of their own (a pipe for each look at memory)";
#endif
    const std::string bytes = patternBytes(std::size_t(2) << 20);
    writeFile(source, bytes);
    const Source held(source);
    const Destination target(destination);
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<int> taken;
        for (int fd; (fd = ::dup(0)) >= 0;) taken.push_back(fd);
        if (taken.size() < 2) ::_exit(3);
        ::close(taken.back());
        ::close(taken[taken.size() - 2]);
        const CopyResult result = copyFile(held, target);
        ::_exit(result.copied && result.method == CopyMethod::Sendfile && result.fallbacks.size() == 1 &&
                        result.fallbacks[0].error == EMFILE
                    ? 0
                : result.copied ? 2
                                : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the copy failed, 2: it did not fall back on sendfile";
    EXPECT_TRUE(readFile(destination) == bytes);
}

TEST_F(FileCopy, SpecialSourcesFailAtOnceWithoutWaiting) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    struct Case {
        std::string from;
        CopyStep step;
    } cases[] = {
        {dir / "fifo", CopyStep::SourceNotRegular},  // no writer would ever come
        {"/dev/zero", CopyStep::SourceNotRegular},   // would never end
        {dir / "missing", CopyStep::OpenSource},
    };
    for (const Case& c : cases) {
        const CopyResult result = copyFile(c.from, Destination(destination));
        EXPECT_FALSE(result.copied) << c.from;
        EXPECT_EQ(result.failedStep, c.step) << c.from << ": " << describe(result.failedStep);
    }
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST(FileCopyDiskFull, RemovesThePartialCopyAndGivesTheSpaceBack) {
    TmpfsMount small("1m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
    TempDir dir;
    const std::string source = dir / "big";
    writeFile(source, patternBytes(3 << 20));
    const unsigned long long freeBefore = small.freeBytes();
    const CopyResult result = copyFile(source, Destination(small / "copy"));
    EXPECT_FALSE(result.copied);
    EXPECT_TRUE(result.failedStep == CopyStep::Transfer || result.failedStep == CopyStep::Flush)
        << describe(result.failedStep);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_GT(result.bytes, 0u);  // it failed part way, not before starting
    EXPECT_FALSE(std::filesystem::exists(small / "copy"));
    EXPECT_EQ(small.freeBytes(), freeBefore);
}

// A copy killed outright, where nothing can clean up, still leaves nothing under the name: it
// was never named. On FUSE, where the folder holds no unnamed files, only the hidden temporary
// name is left.
TEST(FileCopyKilled, LeavesNothingAtTheName) {
    LoopMount ext4("ext4", 128);
    TmpfsMount tmpfs("64m");
    BindMount fuse;
    struct Place {
        const char* name;
        bool ready;
        std::string folder;
        std::string why;
    } places[] = {{"ext4", ext4.mounted(), ext4.mountPoint(), ext4.reason()},
                  {"tmpfs", tmpfs.mounted(), tmpfs / "", "mounting a tmpfs needs root"},
                  {"bindfs", fuse.mounted(), fuse.fuse(), fuse.reason()}};
    int tried = 0;
    for (const Place& place : places) {
        if (!place.ready) continue;
        ++tried;
        const std::string source = place.folder + "/source", destination = place.folder + "/copy";
        writeFile(source, patternBytes(std::size_t(40) << 20));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // Halfway: tell the parent, then wait to be killed.
            copyFile(source, Destination(destination), reporting([&](std::uint64_t done, std::uint64_t) {
                         if (done == 0) return;
                         [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
                         for (;;) ::pause();
                     }));
            ::_exit(1);
        }
        char x = 0;
        ASSERT_EQ(::read(ready[0], &x, 1), 1) << place.name;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        EXPECT_TRUE(WIFSIGNALED(status)) << place.name;
        EXPECT_FALSE(std::filesystem::exists(destination)) << place.name;
        for (const auto& entry : std::filesystem::directory_iterator(place.folder)) {
            const std::string name = entry.path().filename();
            EXPECT_TRUE(entry.path() == source || name == "lost+found" || name.rfind(kTemporaryNamePrefix, 0) == 0)
                << place.name << ": " << name;
        }
    }
    if (tried == 0) GTEST_SKIP() << ext4.reason();
}

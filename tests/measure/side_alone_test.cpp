// Each side of the copy alone: reading into nowhere with the copy's own calls, writing data that
// nothing compresses into a file that is let go, and the verdict drawn from the three times.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>

#include "measure/copy/side_alone.h"
#include "measure/run/limiting_side.h"
#include "support/temp_dir.h"

using namespace measure;
using namespace testsupport;

namespace {

// The real calls, but for what a case makes refuse, fail or slow down.
class SideCalls : public CopyCalls {
public:
    bool noUnnamed = false;
    std::function<ssize_t(int, const void*, std::size_t)> onWrite;
    std::function<ssize_t(int, int, std::size_t)> onSplice;
    std::function<int(off_t, off_t, unsigned)> onSync;  // answers instead of the call when set

    int openUnnamed(int folder, mode_t mode) override {
        if (!noUnnamed) return CopyCalls::openUnnamed(folder, mode);
        errno = EOPNOTSUPP;
        return -1;
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        return onWrite ? onWrite(fd, buffer, count) : CopyCalls::write(fd, buffer, count);
    }
    ssize_t splice(int in, int out, std::size_t count) override {
        return onSplice ? onSplice(in, out, count) : CopyCalls::splice(in, out, count);
    }
    int syncFileRange(int fd, off_t offset, off_t count, unsigned flags) override {
        return onSync ? onSync(offset, count, flags) : CopyCalls::syncFileRange(fd, offset, count, flags);
    }
};

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Whatever way writing alone ends, only what was in the folder before is there after, and the
// file at the destination's name (which it never looks at) is untouched.
TEST(SideAlone, WritingAloneLeavesNothingHoweverItEnds) {
    constexpr std::uint64_t kBytes = std::uint64_t(12) << 20;
    struct Case {
        const char* what;
        bool unnamed;
        std::function<void(SideCalls&, std::stop_source&)> arrange;
        CopyStep step;
        int error;
    } cases[] = {
        {"completes, unnamed", true, [](SideCalls&, std::stop_source&) {}, CopyStep::None, 0},
        {"completes, under a temporary name", false, [](SideCalls& c, std::stop_source&) { c.noUnnamed = true; },
         CopyStep::None, 0},
        {"the drive fails halfway, under a temporary name", false,
         [](SideCalls& c, std::stop_source&) {
             c.noUnnamed = true;
             c.onWrite = [n = 0](int fd, const void* data, std::size_t count) mutable -> ssize_t {
                 if (++n < 6) return ::write(fd, data, count);
                 errno = EIO;
                 return -1;
             };
         },
         CopyStep::Transfer, EIO},
        {"stopped halfway, under a temporary name", false,
         [](SideCalls& c, std::stop_source& stop) {
             c.noUnnamed = true;
             c.onWrite = [n = 0, &stop](int fd, const void* data, std::size_t count) mutable {
                 if (++n == 6) stop.request_stop();
                 return ::write(fd, data, count);
             };
         },
         CopyStep::Stopped, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / "copy.bin", "kept");
        SideCalls calls;
        std::stop_source stop;
        c.arrange(calls, stop);
        IncompressibleData data;
        CopyControl control;
        control.stop = stop.get_token();
        const CopyResult result = writeAlone(Destination(dir / "copy.bin"), kBytes, data, control,
                                             CopyOptions{.piece = std::size_t(1) << 20, .calls = &calls});
        EXPECT_EQ(result.failedStep, c.step) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_EQ(result.copied, c.step == CopyStep::None) << c.what;
        EXPECT_EQ(result.unnamed, c.unnamed) << c.what;
        if (result.copied) {
            EXPECT_EQ(result.onDrive, kBytes) << c.what;
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"copy.bin"}) << c.what;
        EXPECT_EQ(readFile(dir / "copy.bin"), "kept") << c.what;
    }
}

// Writing alone that ends early still counts what reached the drive: here the drive takes a
// while with the first window while the writing, two windows in, fails or is stopped.
TEST(SideAlone, WritingAloneEndingEarlyCountsTheWindowTheDriveWasStillWriting) {
    constexpr std::uint64_t kWindow = 64 << 10;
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
        TempDir dir;
        SideCalls calls;
        std::stop_source stop;
        std::uint64_t written = 0;
        calls.onWrite = [&](int fd, const void* data, std::size_t count) -> ssize_t {
            if (written >= 2 * kWindow) {
                errno = EIO;
                return -1;
            }
            const ssize_t put = ::write(fd, data, count);
            if (put > 0) written += std::uint64_t(put);
            if (written >= 2 * kWindow && !c.fail) stop.request_stop();  // seen before the next write
            return put;
        };
        calls.onSync = [](off_t offset, off_t, unsigned flags) {
            if (flags & SYNC_FILE_RANGE_WAIT_AFTER && offset == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return 0;
        };
        IncompressibleData data;
        CopyControl control;
        control.stop = stop.get_token();
        const CopyResult result = writeAlone(Destination(dir / "copy.bin"), 4 * kWindow, data, control,
                                             CopyOptions{.window = kWindow, .piece = kWindow, .calls = &calls});
        EXPECT_EQ(result.failedStep, c.step) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_EQ(result.bytes, 2 * kWindow) << c.what;
        EXPECT_EQ(result.onDrive, kWindow) << c.what;
        EXPECT_TRUE(namesIn(dir.path()).empty()) << c.what;
    }
}

// Killed while it writes, where nothing can clean up: the unnamed file goes with the process.
TEST(SideAlone, WritingAloneKilledLeavesNothing) {
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
        SideCalls calls;
        calls.onWrite = [](int fd, const void* data, std::size_t count) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return ::write(fd, data, count);
        };
        IncompressibleData data;
        writeAlone(Destination(dir / "copy.bin"), std::uint64_t(1) << 30, data, {}, CopyOptions{.calls = &calls});
        ::_exit(0);
    }
    // Killed once the file it writes is open: a descriptor of the child's into the folder.
    bool writing = false;
    for (int i = 0; i < 500 && !writing; ++i) {
        std::error_code ignored;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", ignored)) {
            const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
            if (target.rfind(dir.path().string(), 0) == 0) writing = true;
        }
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(writing);
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// No two blocks of what is written are equal, and beside the offsets that make them so, every
// byte value is about as common as any other: a compressing or deduplicating file system has
// nothing to gain.
TEST(SideAlone, WritingAloneWritesDataThatNothingCompresses) {
    TempDir dir;
    SideCalls calls;
    std::set<std::string> blocks;
    std::array<std::uint64_t, 256> counts{};
    std::uint64_t written = 0;
    calls.onWrite = [&](int fd, const void* data, std::size_t count) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i + IncompressibleData::kBlock <= count; i += IncompressibleData::kBlock)
            blocks.emplace(reinterpret_cast<const char*>(bytes + i), IncompressibleData::kBlock);
        // Beside the blocks' offsets at their starts: writes start at a block's start.
        for (std::size_t i = 0; i < count; ++i)
            if (i % IncompressibleData::kBlock >= sizeof(std::uint64_t)) ++counts[bytes[i]];
        written += count;
        return ::write(fd, data, count);
    };
    IncompressibleData data;
    const std::uint64_t size = 3 * data.size();  // the buffer over again, three times
    ASSERT_TRUE(writeAlone(Destination(dir / "copy.bin"), size, data, {}, CopyOptions{.calls = &calls}).copied);
    EXPECT_EQ(written, size);
    EXPECT_EQ(blocks.size(), size / IncompressibleData::kBlock);
    const double expected =
        double(size) / IncompressibleData::kBlock * double(IncompressibleData::kBlock - sizeof(std::uint64_t)) / 256;
    for (const std::uint64_t count : counts) EXPECT_NEAR(double(count), expected, 0.05 * expected);
}

// Reading alone moves the whole source into nowhere by the copy's own methods, falling back as
// the copy does.
TEST(SideAlone, ReadingAloneReadsTheWholeSourceAsTheCopyWould) {
    TempDir dir;
    const std::string bytes = patternBytes((std::size_t(9) << 20) + 5);
    writeFile(dir / "source.bin", bytes);
    const Source source(dir / "source.bin");
    for (const CopyMethod method : {CopyMethod::Splice, CopyMethod::Sendfile, CopyMethod::ReadWrite}) {
        const CopyResult result = readAlone(source, {}, CopyOptions{.firstMethod = method});
        EXPECT_TRUE(result.copied) << describe(method) << ": " << describe(result.failedStep);
        EXPECT_EQ(result.method, method);
        EXPECT_EQ(result.bytes, bytes.size());
    }
    SideCalls calls;
    calls.onSplice = [](int, int, std::size_t) -> ssize_t {
        errno = EINVAL;
        return -1;
    };
    const CopyResult refused = readAlone(source, {}, CopyOptions{.calls = &calls});
    EXPECT_TRUE(refused.copied);
    EXPECT_EQ(refused.method, CopyMethod::Sendfile);
    EXPECT_TRUE(refused.fallbacks == (std::vector<Fallback>{{CopyMethod::Splice, EINVAL}}));
    EXPECT_EQ(refused.bytes, bytes.size());
}

TEST(LimitingSide, FromTheThreeTimes) {
    struct Case {
        double copy, read, write;
        std::optional<LimitingSide> side;
    } cases[] = {
        {10.0, 9.5, 2.0, LimitingSide::Source},  // reading alone takes about as long
        {10.0, 2.0, 9.0, LimitingSide::Destination},
        {10.0, 8.7, 1.0, LimitingSide::Source},       // within 15 %
        {10.0, 8.6, 1.0, std::nullopt},               // neither within 15 % nor past 25 %
        {12.6, 10.0, 9.0, LimitingSide::Contention},  // more than 1.25 times the slower side
        {12.5, 10.0, 9.0, std::nullopt},
        {5.0, 10.0, 1.0, std::nullopt},  // far faster than a side alone: a cache
        {10.0, 0.0, 1.0, std::nullopt},  // no time to go by
    };
    for (const Case& c : cases)
        EXPECT_EQ(limitingSide(c.copy, c.read, c.write), c.side) << c.copy << " " << c.read << " " << c.write;
    EXPECT_STREQ(describe(LimitingSide::Contention), "contention");
    EXPECT_STREQ(verdictText(LimitingSide::Destination), "律速: 転送先の書き込み");
}

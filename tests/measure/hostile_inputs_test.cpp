// What users and the machine throw at a transfer run, each on real files: the outcome is a
// copy or the right error box, nothing is lost that the user did not agree to lose, and
// nothing ever waits forever.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "measure/copy/failure_detail.h"
#include "measure/copy/read_back.h"
#include "measure/report/outcome_codes.h"
#include "measure/run/source_size.h"
#include "measure/run/transfer_run.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"
#include "support/as_nobody.h"
#include "support/bind_mount.h"
#include "support/fake_window.h"
#include "support/fault_files.h"
#include "support/run_parts.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace measure;
using namespace testsupport;
using Calls = std::vector<std::string>;

namespace {

// Changes the working folder for one scope.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

struct Hostile : ::testing::Test, RunParts {
    TempDir dir;
    const std::string bytes = patternBytes(100000);

    Outcome outcome = Outcome::Copied;
    std::optional<Measurement> measurement;

    Calls run(const std::string& source, const std::string& destination, Answer answer = Answer::No,
              double seconds = 1) {
        window.source = source;
        window.destination = destination;
        window.answer = answer;
        window.calls.clear();
        clock.span(seconds);
        const RunRecord result = runOnce();
        outcome = result.outcome;
        measurement = result.measurement;
        return window.calls;
    }
    // How a run ended, as text for readable failures.
    std::string outcomeOf(const std::string& source, const std::string& destination) {
        run(source, destination);
        return describe(outcome);
    }
    std::string at(const std::string& relative) const { return dir / relative; }
};

// A folder chain under `root` whose full path is exactly `length` bytes long, ending in a file name.
std::string longPath(const std::string& root, std::size_t length) {
    std::string path = root;
    while (path.size() + 1 + 200 < length) {
        path += "/" + std::string(200, 'd');
        ::mkdir(path.c_str(), 0755);
    }
    path += "/" + std::string(length - path.size() - 1, 'f');
    return path;
}

}  // namespace

TEST_F(Hostile, PathsOfEveryShape) {
    std::filesystem::create_directories(at("転送テスト"));
    std::filesystem::create_directories(at("sub"));
    writeFile(at("a.bin"), bytes);
    writeFile(at("転送テスト/ファイル①.bin"), bytes);
    writeFile(at("with space.bin"), bytes);
    writeFile(at("-rf"), bytes);
    writeFile(at("line\nbreak.bin"), bytes);
    const std::string fourThousand = longPath(dir.path().string(), 4000);
    writeFile(fourThousand, bytes);
    const std::string overTheLimit = longPath(dir.path().string(), PATH_MAX + 100);
    // A long-named file, and a path to it past the system's limit that a single call cannot take.
    const std::string longName = at(std::string(250, 'L'));
    writeFile(longName, bytes);
    std::string detour = dir.path().string();
    while (detour.size() < PATH_MAX - 100) detour += "/sub/..";
    const std::string longNameThroughDetour = detour + "/" + std::string(250, 'L');

    struct Case {
        std::string source, destination;
        Outcome outcome;
    } cases[] = {
        {at("転送テスト/ファイル①.bin"), at("転送テスト/コピー②.bin"), Outcome::Copied},
        {at("with space.bin"), at(" copy with spaces .bin"), Outcome::Copied},
        {at("-rf"), at("--help"), Outcome::Copied},
        {at("line\nbreak.bin"), at("copy\nbreak.bin"), Outcome::Copied},
        {at("a.bin"), at("$(touch pwned); `touch pwned` | touch pwned"), Outcome::Copied},  // never a shell
        {at("a.bin/"), at("b.bin"), Outcome::SourceMissing},
        {at("a.bin"), at("c.bin/"), Outcome::CopyFailed},
        {at("a.bin"), at("no-such-folder/"), Outcome::CopyFailed},
        {at("sub/../a.bin"), at("./sub/./d.bin"), Outcome::Copied},
        {at("sub/../a.bin"), at("./a.bin"), Outcome::SameFile},
        {fourThousand, fourThousand.substr(0, fourThousand.size() - 10) + "copy", Outcome::Copied},
        {overTheLimit, at("e.bin"), Outcome::SourceMissing},
        {at("a.bin"), overTheLimit, Outcome::Copied},  // reached through its folder
        {longName, longNameThroughDetour, Outcome::SameFile},
        {"", at("f.bin"), Outcome::SourceMissing},
        {at("a.bin"), "", Outcome::CopyFailed},
        {"   ", at("g.bin"), Outcome::SourceMissing},
        {at("a.bin"), "   ", Outcome::CopyFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcomeOf(c.source, c.destination), describe(c.outcome))
            << c.source.substr(0, 80) << " -> " << c.destination.substr(0, 80);
        if (c.outcome == Outcome::Copied && c.destination.size() < PATH_MAX) {
            EXPECT_TRUE(readFile(c.destination) == bytes) << c.destination.substr(0, 80);
        }
    }
    EXPECT_TRUE(readFile(at("a.bin")) == bytes);
    EXPECT_TRUE(readFile(longName) == bytes);
    EXPECT_FALSE(std::filesystem::exists(at("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("   "));
}

TEST_F(Hostile, RelativePathsAreTakenFromTheWorkingFolder) {
    writeFile(at("a.bin"), bytes);
    ASSERT_EQ(::symlink(".", at("here").c_str()), 0);
    InFolder inside(dir.path());
    EXPECT_EQ(outcomeOf("a.bin", "copy.bin"), describe(Outcome::Copied));
    EXPECT_TRUE(readFile(at("copy.bin")) == bytes);
    for (const std::string& disguise : {std::string("./a.bin"), std::string("here/a.bin"),
                                        std::string("../") + dir.path().filename().string() + "/a.bin"})
        EXPECT_EQ(outcomeOf("a.bin", disguise), describe(Outcome::SameFile)) << disguise;
    EXPECT_TRUE(readFile(at("a.bin")) == bytes);
}

TEST_F(Hostile, DestinationsThatAreNoPlainFile) {
    writeFile(at("a.bin"), bytes);
    std::filesystem::create_directories(at("folder/a.bin"));
    writeFile(at("folder/a.bin/inside"), "kept");
    ASSERT_EQ(::symlink(at("folder/a.bin").c_str(), at("folder-link").c_str()), 0);
    ASSERT_EQ(::symlink(at("folder-link").c_str(), at("folder/a.bin-link").c_str()), 0);
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);

    ASSERT_EQ(::symlink(at("a.bin").c_str(), at("a.bin-link").c_str()), 0);

    // A folder, or a link to one, at the copy's name in the folder typed is never taken for the
    // file: no question, the copy fails.
    for (const std::string& destination : {at("folder"), at("folder/")})
        for (const std::string& source : {at("a.bin"), at("a.bin-link")}) {
            EXPECT_EQ(outcomeOf(source, destination), describe(Outcome::CopyFailed)) << destination << " " << source;
            EXPECT_EQ(readFile(at("folder/a.bin/inside")), "kept");
        }
    // A FIFO is never replaced or written, whatever the answer would have been: no question.
    EXPECT_EQ(run(at("a.bin"), at("fifo"), Answer::Yes), Calls{std::string("error ") + messages::kCopyFailed});
    EXPECT_TRUE(std::filesystem::is_fifo(at("fifo")));
}

TEST_F(Hostile, PermissionsApplyToAnOrdinaryUser) {
    writeFile(at("a.bin"), bytes);
    writeFile(at("secret.bin"), bytes);
    std::filesystem::create_directories(at("locked"));
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // nobody must be able to look inside
    ASSERT_EQ(::chmod(at("a.bin").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(at("secret.bin").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(at("locked").c_str(), 0555), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(at("locked").c_str(), 0, 0), 0);
        ASSERT_EQ(::chown(at("secret.bin").c_str(), 0, 0), 0);
    }
    auto outcomeAsNobody = [&](const std::string& source, const std::string& destination) {
        return asNobody([&] { return std::string(outcomeOf(source, destination)); });
    };
    EXPECT_EQ(outcomeAsNobody(at("a.bin"), at("locked/copy.bin")), describe(Outcome::CopyFailed));
    EXPECT_EQ(outcomeAsNobody(at("secret.bin"), at("locked/../../copy.bin")), describe(Outcome::CopyFailed));
    EXPECT_FALSE(std::filesystem::exists(at("locked/copy.bin")));
    EXPECT_TRUE(readFile(at("secret.bin")) == bytes);

    // A source the user cannot read is refused before the question: an existing destination is
    // not deleted for a copy that could never begin, and the box says why.
    if (::geteuid() != 0) return;  // root's own secret.bin is what nobody cannot read
    std::filesystem::create_directories(at("own"));
    writeFile(at("own/mine.bin"), "mine");
    ASSERT_EQ(::chown(at("own").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(at("own/mine.bin").c_str(), kNobody, kNobody), 0);
    const std::string unreadable = asNobody([&] {
        const Calls calls = run(at("secret.bin"), at("own/mine.bin"), Answer::Yes);
        if (calls.empty() || window.details.empty()) return std::string("no box with a detail");
        return std::string(describe(outcome)) + " | " + calls.back() + " | " + window.details.back();
    });
    EXPECT_EQ(unreadable, std::string(describe(Outcome::CopyFailed)) + " | error " + messages::kCopyFailed + " | " +
                              stepText(CopyStep::OpenSource) + ": アクセス権がありません");
    EXPECT_EQ(readFile(at("own/mine.bin")), "mine");
}

TEST_F(Hostile, SourceThatVanishesAfterItWasChosen) {
    writeFile(at("a.bin"), bytes);
    writeFileSize(window, files, at("a.bin"), sourceFileSize);
    ASSERT_EQ(sourceFileSize, 100000);
    ASSERT_EQ(::unlink(at("a.bin").c_str()), 0);
    EXPECT_EQ(run(at("a.bin"), at("b.bin")), Calls{std::string("error ") + messages::kSourceMissing});
    EXPECT_FALSE(std::filesystem::exists(at("b.bin")));
}

TEST_F(Hostile, EmptySourceCopiesAtZeroRate) {
    writeFile(at("empty"), "");
    EXPECT_EQ(run(at("empty"), at("copy")), (Calls{"size 0 バイト", "disable", "enable", "time 1 秒", "rate 0 bps"}));
    EXPECT_TRUE(std::filesystem::exists(at("copy")));
    EXPECT_EQ(std::filesystem::file_size(at("copy")), 0u);
}

// 5 GiB of holes: the size is exact beyond 32 bits and the copy is complete and ends.
TEST_F(Hostile, SparseFileOfFiveGibibytes) {
    constexpr off_t kSize = off_t(5) << 30;
    struct statvfs shm {};
    if (::statvfs("/dev/shm", &shm) != 0 || (unsigned long long)shm.f_bavail * shm.f_frsize < (7ull << 30))
        GTEST_SKIP() << "needs 7 GiB free on the /dev/shm tmpfs";
    const std::string source = "/dev/shm/transfer-speed-sparse-" + std::to_string(::getpid());
    const std::string destination = source + "-copy";
    const int fd = ::open(source.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    const off_t markers[] = {0, (off_t(1) << 32) - 1, off_t(1) << 32, kSize - 1};  // around the 32-bit edge
    for (const off_t marker : markers) ASSERT_EQ(::pwrite(fd, "X", 1, marker), 1);
    ::close(fd);

    writeFileSize(window, files, source, sourceFileSize);
    EXPECT_EQ(sourceFileSize, double(kSize));
    EXPECT_EQ(window.calls, Calls{"size 5 Gバイト"});
    const auto start = std::chrono::steady_clock::now();
    const Calls calls = run(source, destination, Answer::No, 10);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(calls, (Calls{"size 5 Gバイト", "disable", "enable", "time 10 秒", "rate 4.29 Gbps"}));
    EXPECT_LT(took, std::chrono::minutes(2));

    // Read the copy whole: zeros everywhere but at the markers.
    const int copy = ::open(destination.c_str(), O_RDONLY);
    ASSERT_GE(copy, 0);
    struct stat copied {};
    ::fstat(copy, &copied);
    EXPECT_EQ(copied.st_size, kSize);
    constexpr std::size_t kChunk = std::size_t(64) << 20;
    std::vector<char> chunk(kChunk), expected(kChunk);
    off_t total = 0;
    for (ssize_t n; (n = ::pread(copy, chunk.data(), kChunk, total)) > 0; total += n) {
        std::fill(expected.begin(), expected.end(), '\0');
        for (const off_t marker : markers)
            if (marker >= total && marker < total + n) expected[std::size_t(marker - total)] = 'X';
        ASSERT_EQ(std::memcmp(chunk.data(), expected.data(), std::size_t(n)), 0) << "at " << total;
    }
    EXPECT_EQ(total, kSize);
    ::close(copy);
    ::unlink(source.c_str());
    ::unlink(destination.c_str());
}

TEST_F(Hostile, FullDiskRemovesThePartialCopyAndReportsIt) {
    TmpfsMount small("1m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
    writeFile(at("big"), patternBytes(3 << 20));
    files.spaceUnknown = true;  // the drive fills as the copy goes
    const unsigned long long freeBefore = small.freeBytes();
    const Calls calls = run(at("big"), small / "copy");
    ASSERT_TRUE(measurement);
    EXPECT_EQ(calls, (Calls{"size 3 Mバイト", "disable", "enable", "time 1 秒",
                            "rate " + rateText(double(measurement->copy.bytes) * 8),
                            std::string("error ") + messages::kCopyFailed}));
    EXPECT_FALSE(std::filesystem::exists(small / "copy"));
    EXPECT_EQ(small.freeBytes(), freeBefore);
}

// Another program truncates the source while it is being copied: the copy is reported as failed
// and no half file is left that would pass for the whole.
TEST_F(Hostile, SourceTruncatedDuringTheCopy) {
    writeFile(at("big"), patternBytes(std::size_t(40) << 20));
    files.duringCopy = [&](std::uint64_t done) {
        if (done > 0) {
            EXPECT_EQ(::truncate(at("big").c_str(), 4096), 0);
        }
    };
    const Calls calls = run(at("big"), at("copy"));
    EXPECT_EQ(outcome, Outcome::CopyFailed);
    ASSERT_TRUE(measurement);
    EXPECT_EQ(measurement->copy.failedStep, CopyStep::SourceShrank) << describe(measurement->copy.failedStep);
    EXPECT_EQ(calls.back(), std::string("error ") + messages::kCopyFailed);
    EXPECT_FALSE(std::filesystem::exists(at("copy")));
}

// The source is opened before the question and held: a file truncated, grown or swapped at its
// path after it was looked at changes neither which file is copied nor whose size the rate
// counts. A size that changed in between is shown again as what the copy moved.
TEST_F(Hostile, SourceChangedAfterTheQuestionIsCopiedAsTheHeldFileGives) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string copied;  // what the copy holds afterwards
        Calls shown;
    } cases[] = {
        {"truncated to one byte",
         [&] { ASSERT_EQ(::truncate(at("source").c_str(), 1), 0); },
         bytes.substr(0, 1),
         {"size 97.66 Kバイト", "disable", "enable", "size 1 バイト", "time 1 秒", "rate 8 bps"}},
        {"grown",
         [&] { std::ofstream(at("source"), std::ios::binary | std::ios::app) << std::string(100000, 'y'); },
         bytes + std::string(100000, 'y'),
         {"size 97.66 Kバイト", "disable", "enable", "size 195.31 Kバイト", "time 1 秒", "rate 1.6 Mbps"}},
        {"swapped by a rename for a one-byte file",
         [&] {
             writeFile(at("small"), "x");
             ASSERT_EQ(::rename(at("small").c_str(), at("source").c_str()), 0);
         },
         bytes,
         {"size 97.66 Kバイト", "disable", "enable", "time 1 秒", "rate 800 Kbps"}},
    };
    for (const Case& c : cases) {
        writeFile(at("source"), bytes);
        ::unlink(at("copy").c_str());
        files.beforeCopy = c.change;
        EXPECT_EQ(run(at("source"), at("copy")), c.shown) << c.what;
        EXPECT_EQ(outcome, Outcome::Copied) << c.what;
        EXPECT_TRUE(readFile(at("copy")) == c.copied) << c.what;
        EXPECT_EQ(sourceFileSize, double(c.copied.size())) << c.what;
    }
}

// One file under two names with two device numbers: a folder and the same folder through FUSE
// (bindfs), as an sshfs, NFS or SMB mount of this machine shows it. The file keeps its inode
// number, size and time on both, and is refused as one file before anything is deleted: over NFS
// the delete would take its data too.
TEST_F(Hostile, SameFileThroughAFuseMountIsRefusedBeforeAnythingIsDeleted) {
    BindMount mount;
    if (!mount.mounted()) GTEST_SKIP() << mount.reason();
    const std::string data = patternBytes(std::size_t(3) << 20);
    struct Case {
        const char* what;
        std::string source, destination;
    } cases[] = {
        {"the source through FUSE", mount.fuse() + "/precious.bin", mount.back() + "/precious.bin"},
        {"the destination through FUSE", mount.back() + "/precious.bin", mount.fuse() + "/precious.bin"},
    };
    for (const Case& c : cases) {
        writeFile(mount.back() + "/precious.bin", data);
        const Calls calls = run(c.source, c.destination, Answer::Yes);
        EXPECT_EQ(outcome, Outcome::SameFile) << c.what;
        EXPECT_EQ(calls, Calls{std::string("error ") + messages::kSameFile}) << c.what;
        EXPECT_TRUE(readFile(mount.back() + "/precious.bin") == data) << c.what;
    }
    // A different file through the same mount is an ordinary copy, made under a hidden name
    // there, since FUSE holds no unnamed files.
    writeFile(at("other"), data);
    writeFile(mount.back() + "/precious.bin", "old");
    const Calls calls = run(at("other"), mount.fuse() + "/precious.bin", Answer::Yes);
    EXPECT_EQ(outcome, Outcome::Copied);
    EXPECT_NE(calls.back(), std::string("note ") + messages::kSameFile);
    ASSERT_TRUE(measurement);
    EXPECT_TRUE(measurement->copy.temporaryName);
    EXPECT_TRUE(readFile(mount.back() + "/precious.bin") == data);
}

// A source that grows while it is copied: the copy holds the bytes measured, which read back the
// same as the source's first bytes, and the run says the source changed meanwhile.
TEST_F(Hostile, SourceGrownDuringTheCopyIsCopiedAsMeasuredAndSaidSo) {
    const std::string big = patternBytes(std::size_t(40) << 20);
    writeFile(at("big"), big);
    bool grown = false;
    files.duringCopy = [&](std::uint64_t done) {
        if (done > 0 && !grown) std::ofstream(at("big"), std::ios::binary | std::ios::app) << std::string(1 << 20, 'y');
        grown = grown || done > 0;
    };
    window.source = at("big");
    window.destination = at("copy");
    clock.span(1);
    const RunRecord result = runOnce();
    ASSERT_EQ(result.outcome, Outcome::Copied);
    ASSERT_TRUE(grown);
    const CopyResult& copy = result.measurement->copy;
    EXPECT_EQ(copy.bytes, big.size());
    const auto said = std::find_if(result.notes.begin(), result.notes.end(),
                                   [](const RunNote& note) { return note.code == "source_changed"; });
    ASSERT_NE(said, result.notes.end());
    EXPECT_EQ(said->text, messages::kSourceChanged);

    const ReadBack back = readBack(*result.ends.source, *result.ends.destination, copy.device, copy.inode, copy.bytes);
    EXPECT_TRUE(back.read && back.equal) << back.error;
    // A copy that holds more than was moved reads back different where it goes on.
    const ReadBack shorter =
        readBack(*result.ends.source, *result.ends.destination, copy.device, copy.inode, copy.bytes - 10);
    EXPECT_FALSE(shorter.equal);
    EXPECT_EQ(shorter.firstDifference, copy.bytes - 10);
}

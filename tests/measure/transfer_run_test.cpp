#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "measure/copy/failure_detail.h"
#include "measure/run/transfer_run.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"
#include "support/fake_window.h"
#include "support/fault_files.h"
#include "support/run_parts.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace measure;
using namespace testsupport;
using Calls = std::vector<std::string>;

namespace {

std::string error(const char* text) { return std::string("error ") + text; }
const std::string kAsk = std::string("ask ") + messages::kOverwriteQuestion;

// Binding creates the socket's entry in the folder, and the entry stays after the descriptor is
// closed.
void makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the array is copied, so the zeroed structure supplies the
    // terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

// Sets or clears the immutable flag (chattr +i); false where the file system or rights refuse.
bool setImmutable(const std::string& path, bool on) {
    // Read-only, because an immutable file cannot be opened for writing, not even by root, and the
    // flag could then not be cleared again. O_NONBLOCK keeps the open from waiting on a fifo.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The other flags are kept as read. If reading them failed, the `ok &&` below skips the write,
    // which would otherwise clear them.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

struct TransferRun : ::testing::Test, RunParts {
    TempDir dir;
    std::string sourceBytes = patternBytes(10485760);

    void SetUp() override {
        window.source = dir / "source.bin";
        window.destination = dir / "copy.bin";
        writeFile(window.source, sourceBytes);
        // Queues the two readings one copy uses: its start, and its end 0.8 s later.
        clock.span(0.8);
    }
    // Enough where only the outcome counts; a test that needs the measurement calls runOnce()
    // itself.
    Outcome run() { return runOnce().outcome; }

    // What a run that reaches the copy shows, in order, before any error box.
    Calls copiedCalls(const std::string& time = "0.8 秒", const std::string& rate = "104.86 Mbps") const {
        // The defaults fit the fixture's source: 10485760 bytes are 10 × 1024 × 1024, and 10485760
        // × 8 / 0.8 = 104857600 bits a second, shown as 104.86 Mbps. Sizes step by 1024, rates by
        // 1000.
        return {"size 10 Mバイト", "disable", "enable", "time " + time, "rate " + rate};
    }
};

}  // namespace

TEST_F(TransferRun, CopiesAndShowsTimeAndRate) {
    EXPECT_EQ(run(), Outcome::Copied);
    EXPECT_EQ(window.calls, copiedCalls());
    EXPECT_EQ(sourceFileSize, 10485760);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 10 MiB of bytes.
    EXPECT_TRUE(readFile(window.destination) == sourceBytes);
    EXPECT_EQ(files.dropped, Calls{window.source});  // the source is read cold
    EXPECT_TRUE(clock.readings.empty());
}

TEST_F(TransferRun, RateUsesTheSizeOfTheFileActuallyCopied) {
    sourceFileSize = 999;  // left over from a file chosen earlier; the path was then typed by hand
    writeFile(window.source, std::string(100000, 'x'));
    clock.span(2);
    run();
    // 100000 / 1024 = 97.66 and 100000 × 8 / 2 = 400000. The stale 999 would have given a rate of
    // 3996 bits a second.
    EXPECT_EQ(window.calls, (Calls{"size 97.66 Kバイト", "disable", "enable", "time 2 秒", "rate 400 Kbps"}));
    EXPECT_EQ(sourceFileSize, 100000);
}

// A folder is copied as a tree (tree_run_test.cpp); anything else that is not a regular file is not a source.
TEST_F(TransferRun, SourceThatIsNeitherFileNorFolderIsRefusedBeforeAnythingChanges) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    makeSocket(dir / "socket");
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    writeFile(window.destination, "keep me");
    for (const std::string& source :
         {std::string(), dir / "missing", dir / "fifo", dir / "socket", std::string("/dev/zero"), dir / "dangling"}) {
        window.calls.clear();
        window.source = source;
        run();
        EXPECT_EQ(window.calls, Calls{error(messages::kSourceMissing)}) << source;
    }
    EXPECT_EQ(readFile(window.destination), "keep me");
}

TEST_F(TransferRun, SameFileUnderAnotherNameIsRefusedAndLeftIntact) {
    ASSERT_EQ(::link(window.source.c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(::symlink(window.source.c_str(), (dir / "soft").c_str()), 0);
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "folder-link").c_str()), 0);
    for (const std::string& destination :
         {window.source, dir / "hard", dir / "soft", dir / "./source.bin", dir / "folder-link/source.bin",
          dir / "folder-link/../" + dir.path().filename().string() + "/source.bin"}) {
        window.calls.clear();
        window.destination = destination;
        run();
        EXPECT_EQ(window.calls, Calls{error(messages::kSameFile)}) << destination;
    }
    EXPECT_TRUE(readFile(window.source) == sourceBytes);
}

TEST_F(TransferRun, DeclinedOverwriteChangesNothing) {
    writeFile(window.destination, "old");
    window.answer = Answer::No;
    run();
    EXPECT_EQ(window.calls, Calls{kAsk});
    EXPECT_EQ(readFile(window.destination), "old");
    // Both readings are still there: the clock is not read before the question is accepted.
    EXPECT_EQ(clock.readings.size(), 2u);
}

// Asked as a value, the question holds the run's ends and nothing else happens until it is
// answered: the old file stays, and the source is the one opened before the question, even once
// its name is gone. Each answer then goes on as the one the front end gave.
TEST_F(TransferRun, TheQuestionAsAValueWaitsForItsAnswer) {
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "yes" : "no");
        writeFile(window.source, sourceBytes);
        writeFile(window.destination, "old");
        Preparation asked = prepareTransfer({window.source, window.destination}, files);
        ASSERT_TRUE(asked.question);
        EXPECT_FALSE(asked.request);
        EXPECT_EQ(asked.question->text, messages::kOverwriteQuestion);
        EXPECT_EQ(readFile(window.destination), "old");
        ASSERT_EQ(::unlink(window.source.c_str()), 0);  // the held source is what is copied
        const Preparation answered = answerPreparation(std::move(*asked.question), answer, files);
        EXPECT_EQ(readFile(window.destination), answer == Answer::Yes ? "" : "old");
        if (answer == Answer::No) {
            EXPECT_EQ(answered.record.outcome, Outcome::Declined);
            EXPECT_FALSE(answered.request);
            continue;
        }
        ASSERT_TRUE(answered.request);
        MeasureRunner here;
        const RunRecord record = performTransfer(files, clock, *answered.request, {}, here);
        EXPECT_EQ(record.outcome, Outcome::Copied);
        EXPECT_TRUE(readFile(window.destination) == sourceBytes);
    }
}

TEST_F(TransferRun, AcceptedOverwriteReplacesAReadOnlyDestination) {
    writeFile(window.destination, "old");
    ASSERT_EQ(::chmod(window.destination.c_str(), 0444), 0);
    window.answer = Answer::Yes;
    run();
    Calls expected{kAsk};
    for (const auto& call : copiedCalls()) expected.push_back(call);
    EXPECT_EQ(window.calls, expected);
    EXPECT_TRUE(readFile(window.destination) == sourceBytes);
}

TEST_F(TransferRun, LinkAsDestinationIsReplacedButItsTargetIsNot) {
    writeFile(dir / "target", "someone else's");
    ASSERT_EQ(::symlink((dir / "target").c_str(), window.destination.c_str()), 0);
    ASSERT_EQ(::chmod((dir / "target").c_str(), 0444), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    window.answer = Answer::Yes;
    // The list holds its own copies of the names, so assigning window.destination inside the loop
    // does not disturb it.
    for (const std::string& destination : {window.destination, dir / "dangling"}) {
        window.destination = destination;
        window.calls.clear();
        clock.span(0.8);
        run();
        // A dangling link counts as an existing destination too, though a lookup that follows
        // links would find nothing there.
        EXPECT_EQ(window.calls.front(), kAsk) << destination;
        EXPECT_TRUE(readFile(destination) == sourceBytes) << destination;
        // lstat looks at the name itself; stat would report a regular file even if the link had
        // been kept and written through.
        struct stat status {};
        ASSERT_EQ(::lstat(destination.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode)) << destination;
    }
    EXPECT_EQ(readFile(dir / "target"), "someone else's");
    struct stat target {};
    ASSERT_EQ(::stat((dir / "target").c_str(), &target), 0);
    EXPECT_EQ(target.st_mode & 0777, 0444u);  // clearing attributes did not reach through the link
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST_F(TransferRun, FailedDeletionShowsItsBoxAndStops) {
    writeFile(window.destination, "old");
    ASSERT_EQ(::chmod(window.destination.c_str(), 0444), 0);
    window.answer = Answer::Yes;
    // Set after the chmod, which an immutable file would refuse.
    const bool immutable = setImmutable(window.destination, true);
    files.failDelete = !immutable;  // a real immutable file where the file system allows it
    EXPECT_EQ(run(), Outcome::DeleteFailed);
    // Cleared before the checks, since a failed ASSERT would leave the test with a file that the
    // temporary folder's cleanup cannot delete.
    if (immutable) setImmutable(window.destination, false);
    EXPECT_EQ(window.calls, (Calls{kAsk, error(messages::kDeleteFailed)}));
    EXPECT_EQ(readFile(window.destination), "old");
    struct stat status {};
    ASSERT_EQ(::stat(window.destination.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u);  // nothing about the file was changed on the way
    // Comes last so that the checks above also run on the simulated failure; the skip only reports
    // that the real one was not tried.
    if (!immutable) GTEST_SKIP() << "immutable files are not possible here; the deletion failure was simulated";
}

// A copy that failed before moving a byte has no time or rate: the box alone says what happened.
TEST_F(TransferRun, ACopyThatMovedNothingShowsItsBoxAlone) {
    // A folder that holds a folder of the source's name: the copy's name is a folder.
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "folder/source.bin").c_str(), 0755), 0);
    for (const std::string& destination :
         {std::string(), dir / "folder", dir / "no-such-folder/copy.bin", dir / "source.bin/inside", dir / "folder/"}) {
        window.destination = destination;
        window.calls.clear();
        clock.span(0.8);
        EXPECT_EQ(run(), Outcome::CopyFailed) << destination;
        Calls expected{"size 10 Mバイト", "disable", "enable", "no time or rate", error(messages::kCopyFailed)};
        EXPECT_EQ(window.calls, expected) << destination;
    }
}

TEST_F(TransferRun, FailedCopyShowsTheRateOfWhatReachedTheDestination) {
    TmpfsMount small("1m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
    writeFile(window.source, patternBytes(3 << 20));
    window.destination = small / "copy";
    files.spaceUnknown = true;  // the drive fills as the copy goes
    clock.span(2);
    const RunRecord result = runOnce();
    ASSERT_TRUE(result.measurement);
    const std::uint64_t reached = result.measurement->copy.bytes;
    EXPECT_GT(reached, 0u);
    EXPECT_LT(reached, 3u << 20);
    EXPECT_EQ(window.calls, (Calls{"size 3 Mバイト", "disable", "enable", "time 2 秒",
                                   "rate " + rateText(double(reached) * 8 / 2), error(messages::kCopyFailed)}));
    // The box says what failed, in the system's words.
    const CopyStep step = result.measurement->copy.failedStep;
    ASSERT_TRUE(step == CopyStep::Transfer || step == CopyStep::Flush) << describe(step);
    EXPECT_EQ(window.details, Calls{stepText(step) + ": ドライブの空き容量が足りません"});
}

TEST_F(TransferRun, ZeroOrNegativeTimeGivesInfiniteRateAndItsBox) {
    struct Case {
        double t0, t1;
        bool copyFails;
    } cases[] = {{45000.5, 45000.5, false}, {45000.5, 45000.4, false}, {45000.5, 45000.5, true}};
    for (const Case& c : cases) {
        ::unlink(window.destination.c_str());
        window.calls.clear();
        clock.readings = {c.t0, c.t1};
        files.failCopy = c.copyFails;
        // A copy that failed at once moved nothing: it has no time or rate, and its box alone says so.
        Calls expected = c.copyFails ? Calls{"size 10 Mバイト", "disable", "enable", "no time or rate"}
                                     : copiedCalls("0 秒", "∞ bps");
        expected.push_back(error(c.copyFails ? messages::kCopyFailed : messages::kZeroTime));
        EXPECT_EQ(run(), c.copyFails ? Outcome::CopyFailed : Outcome::ZeroTime);
        EXPECT_EQ(window.calls, expected) << c.t0 << " " << c.t1;
    }
}

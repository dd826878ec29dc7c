// A copy acted on after its run, on real files: found again by device, inode and stamp, never a
// file that gets its numbers again, read back and each side measured beside it, and what that finds joined to the run's
// record and its stored entry; a file of the history's first version brought up to date with its runs kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "measure/history/history.h"
#include "measure/run/after_copy.h"
#include "measure/system/steady_clock.h"
#include "measure/text/messages.h"
#include "support/loop_mount.h"
#include "support/run_parts.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace measure;
using namespace testsupport;

namespace {

// Runs every step with a stop already asked for.
struct StoppingRunner : MeasureRunner {
    std::stop_source stop;
    Measurement run(const Step& measure, RunStep) override {
        stop.request_stop();
        CopyControl control;
        control.stop = stop.get_token();
        return measure(control);
    }
};

struct AfterCopy : ::testing::Test, RunParts {
    TempDir dir;
    SteadyClock steady;  // for the sides alone, which read it twice each
    RunRecord record;
    KeptCopy copy;

    void SetUp() override {
        window.source = dir / "source.bin";
        window.destination = dir / "copy.bin";
        writeFile(window.source, patternBytes(3 << 20));
        clock.span(0.5);
        record = runOnce();
        ASSERT_EQ(record.outcome, Outcome::Copied);
        copy = *keptCopyOf(record, {window.source, window.destination});
    }
};

// Files are stamped by the coarse clock: one made within the copy's tick would be born with it.
void pastBirthOf(const std::string& path) {
    struct statx copy {};
    ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &copy), 0);
    for (struct timespec now{};;) {
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > copy.stx_btime.tv_sec ||
            (now.tv_sec == copy.stx_btime.tv_sec && now.tv_nsec > long(copy.stx_btime.tv_nsec)))
            return;
    }
}

// Files made in the folder of `path` until one gets the inode `was` had, given its bytes and
// modification time and put at its name: all it lacks is the birth of the file `was` described.
// False where the numbers did not come back.
bool madeAtTheNumbersOf(const struct stat& was, const std::string& path, const std::string& bytes) {
    const std::string folder = path.substr(0, path.rfind('/'));
    for (int made = 0; made < 64; ++made) {
        const std::string name = folder + "/made-" + std::to_string(made);
        writeFile(name, bytes);
        struct stat status {};
        if (::stat(name.c_str(), &status) != 0 || status.st_ino != was.st_ino) continue;
        const struct timespec times[2] = {{0, UTIME_OMIT}, was.st_mtim};
        ::utimensat(AT_FDCWD, name.c_str(), times, 0);
        std::filesystem::rename(name, path);
        return status.st_dev == was.st_dev;
    }
    return false;
}

History opened(const std::string& path) {
    auto history = History::open(path);
    if (auto* why = std::get_if<std::string>(&history)) throw std::runtime_error(*why);
    return std::move(std::get<History>(history));
}

}  // namespace

// Whatever happened at either name since the run, the copy is found again only while the name is
// still that very file; the ends held by the run, or opened afresh from the paths.
TEST_F(AfterCopy, TheCopyIsFoundAgainOnlyWhileItsNameIsThatFile) {
    const std::string other = dir / "other.bin";
    const struct Case {
        const char* what;
        std::function<void()> change;
        KeptCopyState state;
    } cases[] = {
        {"nothing changed", [] {}, KeptCopyState::There},
        {"the same bytes in another file at the name",
         [&] {
             writeFile(other, readFile(window.destination));
             std::filesystem::rename(other, window.destination);
         },
         KeptCopyState::Replaced},
        {"a link to the copy at the name",
         [&] {
             std::filesystem::rename(window.destination, other);
             std::filesystem::create_symlink(other, window.destination);
         },
         KeptCopyState::Replaced},
        {"the copy deleted", [&] { std::filesystem::remove(window.destination); }, KeptCopyState::CopyGone},
        {"the source deleted", [&] { std::filesystem::remove(window.source); }, KeptCopyState::SourceGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(window.destination);
        std::filesystem::remove(other);
        writeFile(window.source, patternBytes(3 << 20));
        clock.span(0.5);
        record = runOnce();
        copy = *keptCopyOf(record, {window.source, window.destination});
        c.change();
        EXPECT_EQ(openKeptCopy(copy, files).state, c.state);
        if (c.state != KeptCopyState::SourceGone) {
            EXPECT_EQ(openKeptCopy(copy, files, record.ends).state, c.state);
        }
        EXPECT_EQ(std::string(keptCopyRefusal(c.state)).empty(), c.state == KeptCopyState::There);
    }
}

TEST_F(AfterCopy, ReadingBackFindsAChangedByteAndTheRecordSaysSo) {
    MeasureRunner here;
    const KeptCopyEnds ends = openKeptCopy(copy, files);
    ASSERT_EQ(ends.state, KeptCopyState::There);
    RunRecord after = verifyKeptCopy(copy, ends.ends, here);
    ASSERT_TRUE(after.verified);
    EXPECT_TRUE(after.verified->equal);
    joinAfterCopy(record, after);
    EXPECT_EQ(record.outcome, Outcome::Copied);

    {  // one byte changed in place, its time put back: the same file, other data, as a drive
       // that loses what it was given leaves it
        struct stat was {};
        ASSERT_EQ(::stat(window.destination.c_str(), &was), 0);
        const int fd = ::open(window.destination.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, "!", 1, 1 << 20), 1);
        const struct timespec times[2] = {{0, UTIME_OMIT}, was.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }
    after = verifyKeptCopy(copy, ends.ends, here);
    EXPECT_EQ(after.outcome, Outcome::Mismatch);
    EXPECT_EQ(after.verified->firstDifference, std::uint64_t(1) << 20);
    joinAfterCopy(record, after);
    EXPECT_EQ(record.outcome, Outcome::Mismatch);

    StoppingRunner stopping;
    after = verifyKeptCopy(copy, ends.ends, stopping);
    EXPECT_EQ(after.outcome, Outcome::Stopped);
    EXPECT_TRUE(after.verified->stopped);
}

TEST_F(AfterCopy, EachSideAloneIsMeasuredBesideTheCopyAndLeavesTheFolderAsItWas) {
    const auto before = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> names = before();
    MeasureRunner here;
    const KeptCopyEnds ends = openKeptCopy(copy, files, record.ends);
    const RunRecord after = measureSidesAfterCopy(files, steady, copy, ends.ends, here);
    ASSERT_TRUE(after.sides);
    EXPECT_TRUE(after.sides->afterCopy);
    EXPECT_EQ(after.sides->reading.copy.bytes, copy.bytes);
    EXPECT_EQ(after.sides->writing.copy.bytes, copy.bytes);
    EXPECT_EQ(before(), names);
    joinAfterCopy(record, after);
    EXPECT_TRUE(record.sides && record.sides->afterCopy);

    StoppingRunner stopping;
    const RunRecord stopped = measureSidesAfterCopy(files, steady, copy, ends.ends, stopping);
    EXPECT_EQ(stopped.outcome, Outcome::Stopped);
    EXPECT_FALSE(stopped.sides);
    EXPECT_EQ(before(), names);
}

// Device and inode numbers come back: a file made after the copy was deleted, or on its file
// system mounted again, may get them, with the copy's bytes and time too; the copy rewritten in
// place keeps them. None of these is the copy, live or from the history, and none is read; the
// copy itself is.
TEST(CopyNumbersAgain, AFileAtTheCopysNumbersIsNeverTakenForIt) {
    TempDir dir;
    TmpfsMount memory("16m");
    LoopMount ext4("ext4", 32);
    ASSERT_TRUE(memory.mounted());
    RunParts parts;
    parts.window.source = dir / "source.bin";
    const std::string bytes = patternBytes(1 << 20);
    writeFile(parts.window.source, bytes);
    // An old time, which the copy takes over and a later write cannot give it.
    const struct timespec old[2] = {{0, UTIME_OMIT}, {1'000'000'000, 123}};
    ASSERT_EQ(::utimensat(AT_FDCWD, parts.window.source.c_str(), old, 0), 0);
    History history = opened(dir / "history.sqlite3");

    const struct Case {
        const char* what;
        std::string folder;
        std::function<bool(const struct stat& was, const std::string& path)> change;
        KeptCopyState state;
    } cases[] = {
        {"nothing changed", memory.path(), [](const struct stat&, const std::string&) { return true; },
         KeptCopyState::There},
        {"a file on the tmpfs mounted again", memory.path(),
         [&](const struct stat& was, const std::string& path) {
             return memory.remount() && madeAtTheNumbersOf(was, path, bytes);
         },
         KeptCopyState::Replaced},
        {"a file on ext4 after the copy was deleted", ext4.mounted() ? ext4.mountPoint() : std::string(),
         [&](const struct stat& was, const std::string& path) {
             std::filesystem::remove(path);
             return madeAtTheNumbersOf(was, path, bytes);
         },
         KeptCopyState::Replaced},
        {"the copy rewritten in place at its size", memory.path(),
         [&](const struct stat&, const std::string& path) {
             writeFile(path, std::string(bytes.rbegin(), bytes.rend()));
             return true;
         },
         KeptCopyState::Replaced},
    };
    std::vector<std::string> notShown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder.empty()) {
            notShown.push_back(std::string(c.what) + ": " + ext4.reason());
            continue;
        }
        parts.window.destination = c.folder + "/copy.bin";
        std::filesystem::remove(parts.window.destination);
        parts.clock.span(0.5);
        RunRecord record = parts.runOnce();
        ASSERT_EQ(record.outcome, Outcome::Copied);
        const auto id =
            history.record(record, {.sourcePath = parts.window.source, .destinationPath = parts.window.destination});
        ASSERT_TRUE(std::holds_alternative<std::int64_t>(id));
        const std::optional<KeptCopy> live = keptCopyOf(record, {parts.window.source, parts.window.destination});
        const std::optional<KeptCopy> stored = keptCopyOf(*history.find(std::get<std::int64_t>(id)).value());
        ASSERT_TRUE(live && stored);
        record.ends = {};  // nothing holds the copy's file system

        struct stat was {};
        ASSERT_EQ(::stat(parts.window.destination.c_str(), &was), 0);
        pastBirthOf(parts.window.destination);
        if (!c.change(was, parts.window.destination)) notShown.push_back(c.what);
        const std::string there = readFile(parts.window.destination);
        for (const KeptCopy& copy : {*live, *stored}) {
            const KeptCopyEnds found = openKeptCopy(copy, parts.files);
            EXPECT_EQ(found.state, c.state);
            // Read anyway, the file is not: the read-back knows the copy on the handle it reads.
            MeasureRunner here;
            const RunRecord after = verifyKeptCopy(copy, found.ends, here);
            ASSERT_TRUE(after.verified);
            EXPECT_EQ(after.verified->read, c.state == KeptCopyState::There);
            EXPECT_EQ(after.verified->equal, c.state == KeptCopyState::There);
            if (c.state != KeptCopyState::There) {
                EXPECT_EQ(after.verified->bytes, 0u);
            }
        }
        EXPECT_EQ(readFile(parts.window.destination), there);
    }
    if (!notShown.empty()) {
        std::string which;
        for (const std::string& what : notShown) which += "; " + what;
        GTEST_SKIP() << "the numbers did not come back" << which;
    }
}

// The stored entry knows its copy, and what is found after the run joins it.
TEST_F(AfterCopy, WhatIsFoundJoinsTheStoredEntry) {
    History history = opened(dir / "history.sqlite3");
    const auto id = history.record(record, {.sourcePath = window.source, .destinationPath = window.destination});
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(id));
    StoredRun stored = history.last(1).value().front();
    const std::optional<KeptCopy> again = keptCopyOf(stored);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->inode, copy.inode);
    EXPECT_EQ(again->device, copy.device);
    EXPECT_EQ(again->bytes, copy.bytes);

    MeasureRunner here;
    const KeptCopyEnds ends = openKeptCopy(*again, files);
    ASSERT_EQ(ends.state, KeptCopyState::There);
    RunRecord after = verifyKeptCopy(*again, ends.ends, here);
    joinAfterCopy(after, measureSidesAfterCopy(files, steady, *again, ends.ends, here));
    EXPECT_TRUE(history.update(std::get<std::int64_t>(id), after));
    stored = history.last(1).value().front();
    ASSERT_TRUE(stored.record);
    EXPECT_TRUE(stored.record->verified && stored.record->verified->equal);
    EXPECT_TRUE(stored.record->sides && stored.record->sides->afterCopy);
    EXPECT_TRUE(stored.record->sides->reading.copy.copied);
    EXPECT_EQ(stored.outcome, Outcome::Copied);

    history.forget({stored.id}).value();
    EXPECT_EQ(history.update(stored.id, after).error(), std::string(messages::kHistoryRunGone));
}

// A run stored before the copy's stamp was kept is known by device, inode and size: its copy is
// still acted on, and one that grew is not. A stamp that is not one gives no copy to act on.
TEST_F(AfterCopy, AStoredRunWithoutAStampIsKnownByItsNumbersAndSize) {
    const std::string path = dir / "history.sqlite3";
    History history = opened(path);
    const auto id = history.record(record, {.sourcePath = window.source, .destinationPath = window.destination});
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(id));
    const auto storedAs = [&](const std::string& edited) {
        sqlite::Database(path).execute("UPDATE runs SET record = " + edited);
        return keptCopyOf(*history.find(std::get<std::int64_t>(id)).value());
    };
    ASSERT_TRUE(storedAs("record")->stamp);
    for (const char* notAStamp : {"[]", R"({"birth": null})", R"({"birth": [1, 2], "modified": [1, 2000000000]})"}) {
        SCOPED_TRACE(notAStamp);
        EXPECT_FALSE(storedAs(std::string("json_set(record, '$.measurement.copy.stamp', json('") + notAStamp + "'))"));
    }
    const std::optional<KeptCopy> before = storedAs("json_remove(record, '$.measurement.copy.stamp')");
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->stamp);
    EXPECT_EQ(openKeptCopy(*before, files).state, KeptCopyState::There);
    {
        std::ofstream grown(window.destination, std::ios::binary | std::ios::app);
        grown << '!';
    }
    EXPECT_EQ(openKeptCopy(*before, files).state, KeptCopyState::Replaced);
}

// A file kept by the first version of the history: its runs stay, with no copy to act on, and
// runs kept from now on know theirs.
TEST(HistoryVersions, AFileOfTheFirstVersionIsBroughtUpToDateWithItsRunsKept) {
    TempDir dir;
    const std::string path = dir / "history.sqlite3";
    std::filesystem::copy_file(std::string(TEST_FIXTURES) + "/history/first-schema.sqlite3", path);
    ::chmod(path.c_str(), 0600);
    {
        History history = opened(path);
        const std::vector<StoredRun> old = history.last(20).value();
        ASSERT_EQ(old.size(), 2u);
        for (const StoredRun& run : old) {
            EXPECT_EQ(run.sourcePath, "/tmp/v1/source.bin");
            EXPECT_EQ(run.figures.bytes, 3000000u);
            EXPECT_EQ(run.outcome, Outcome::Copied);
            EXPECT_FALSE(run.copy);
            EXPECT_FALSE(keptCopyOf(run));
            EXPECT_FALSE(run.course.empty());
        }
        // The comparison still reads them.
        EXPECT_EQ(history.sameDrives(old[0].sourceKey, old[0].destinationKey, 3000000).value().size(), 2u);
        RunRecord run{.sourceBytes = 10};
        run.measurement = Measurement{.seconds = 1, .elapsed = std::chrono::seconds(1)};
        run.measurement->copy = {.copied = true, .bytes = 10, .device = 7, .inode = 42};
        run.figures = figuresOf(run);
        ASSERT_TRUE(std::holds_alternative<std::int64_t>(history.record(run, {})));
        EXPECT_EQ(history.last(1).value().front().copy->inode, ino_t(42));
    }
    History again = opened(path);  // opened once more: nothing left to migrate
    EXPECT_EQ(again.last(20).value().size(), 3u);
    sqlite::Database db(path);
    sqlite::Statement version = db.prepare("PRAGMA user_version");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.integer(0), History::kSchemaVersion);
}

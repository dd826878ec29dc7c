// Real files of the history's first and second versions, as those versions wrote them, brought up
// to this one: every run readable with the figures it printed, the copy's stamp and the absolute
// paths carried; a migration that cannot finish leaves the file at its version. And the
// comparison's read, which never reaches the table's rows.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>

#include "measure/history/history.h"
#include "measure/history/history_rows.h"
#include "measure/history/stored_record.h"
#include "measure/system/stop_signals.h"
#include "measure/text/amount_text.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"

using namespace measure;
using namespace testsupport;

namespace {

std::string fixture(TempDir& dir, const char* name) {
    const std::string path = dir / "history.sqlite3";
    std::filesystem::copy_file(std::string(TEST_FIXTURES) + "/history/" + name, path);
    ::chmod(path.c_str(), 0600);
    return path;
}

int versionOf(const std::string& path) {
    sqlite::Database db(path, sqlite::Database::Access::Read);
    sqlite::Statement version = db.prepare("PRAGMA user_version");
    return version.step() ? int(version.integer(0)) : -1;
}

std::vector<StoredRun> listed(const std::string& path) {
    Result<History> history = History::open(path);
    if (!history) throw std::runtime_error(history.error());
    Result<std::vector<StoredRun>> runs = history->last(100);
    if (!runs) throw std::runtime_error(runs.error());
    return std::move(*runs);
}

// The rate over the time in whole milliseconds, as the run's texts showed it.
double shownRate(std::uint64_t bytes, double seconds) {
    return double(bytes) * 8 / (double(std::llround(seconds * 1000)) / 1000);
}

}  // namespace

TEST(HistoryMigration, TheSecondVersionsRunsKeepWhatTheyPrintedTheirStampsAndPaths) {
    TempDir dir;
    const std::string path = fixture(dir, "second-schema.sqlite3");
    ASSERT_EQ(versionOf(path), 2);
    const std::vector<StoredRun> runs = listed(path);
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(versionOf(path), History::kSchemaVersion);
    for (const StoredRun& run : runs) {
        SCOPED_TRACE(run.id);
        EXPECT_FALSE(run.damaged);
        ASSERT_TRUE(run.record && run.record->measurement);
        EXPECT_FALSE(run.course.empty());
        EXPECT_EQ(run.figures.shownSeconds, double(std::llround(run.figures.seconds * 1000)) / 1000);
        EXPECT_EQ(run.destinationAbsolute, run.destinationPath);  // typed absolute
    }
    const auto run = [&](std::int64_t id) -> const StoredRun& { return runs[runs.size() - std::size_t(id)]; };
    const StoredRun& copied = run(1);
    EXPECT_EQ(copied.outcome, Outcome::Copied);
    EXPECT_EQ(copied.figures.bytes, 512u << 20);
    EXPECT_EQ(copied.figures.seconds, 4.321456789);
    EXPECT_DOUBLE_EQ(*copied.figures.shownBitsPerSecond, shownRate(512u << 20, 4.321456789));
    ASSERT_TRUE(copied.figures.lastPhaseBitsPerSecond);  // its two phases, as the run printed them
    EXPECT_DOUBLE_EQ(*copied.figures.shownSustainedBitsPerSecond(), 496987652.858135);
    // The table shows the rates the run printed, not those at the clock's full resolution.
    EXPECT_EQ(historyRow(copied)[5], rateText(shownRate(512u << 20, 4.321456789)));
    EXPECT_NE(historyRow(copied)[5], rateText(*copied.figures.bitsPerSecond));
    EXPECT_EQ(historyRow(copied)[6], rateText(496987652.858135));
    EXPECT_EQ(copied.sourcePath, "source.bin");
    EXPECT_EQ(copied.sourceAbsolute, "/root/source.bin");
    const std::optional<KeptCopy> kept = keptCopyOf(copied);
    ASSERT_TRUE(kept && kept->stamp);
    EXPECT_EQ(*kept->stamp,
              (CopyStamp{.birth = FileTime{1766916000, 123456789}, .modified = FileTime{1766916004, 444555666}}));
    EXPECT_EQ(kept->inode, ino_t(131077));
    // Both drives whole again, not as their texts alone.
    const RunRecord record = storedRecord(copied);
    ASSERT_TRUE(record.destinationDrive && record.destinationDrive->kind == EndKind::Disks);
    EXPECT_EQ(record.destinationDrive->disks.at(0).fingerprint, "bbbb2222");
    EXPECT_EQ(record.destinationDrive->disks.at(0).link->text, "5.0 Gbps");
    EXPECT_EQ(endKey(record.sourceDrive), copied.sourceKey);
    ASSERT_EQ(record.notes.size(), 1u);
    EXPECT_EQ(record.notes[0].code, "sparse_source");

    EXPECT_EQ(run(2).outcome, Outcome::CopyFailed);
    EXPECT_EQ(run(2).record->failure.step, CopyStep::Transfer);
    EXPECT_EQ(run(2).record->failure.error, 5);
    EXPECT_FALSE(run(2).figures.shownBitsPerSecond);
    EXPECT_EQ(run(3).outcome, Outcome::Stopped);
    EXPECT_TRUE(run(4).record->sides && run(4).record->limitedBy == LimitingSide::Destination);
    EXPECT_FALSE(keptCopyOf(run(4))->stamp);  // kept before the stamp was
    EXPECT_TRUE(run(5).record->verified && run(5).record->verified->equal);
    EXPECT_EQ(run(5).record->measurement->copy.stamp, (CopyStamp{.modified = FileTime{1766916300, 5}}));
    EXPECT_EQ(run(6).outcome, Outcome::Mismatch);
    EXPECT_EQ(run(6).record->verified->firstDifference, 4096u);
    EXPECT_TRUE(run(7).record->discarded);
    EXPECT_EQ(run(8).record->sourceDrive->kind, EndKind::Memory);
    EXPECT_EQ(run(8).record->destinationDrive->share->protocol, "NFS 4.2");

    // The comparison reads them: the complete copies within ×2 of 256 MiB, newest first (the
    // mismatch not among them).
    Result<History> history = History::open(path);
    ASSERT_TRUE(history);
    const Result<std::vector<EarlierRun>> same =
        history->sameDrives(copied.sourceKey, copied.destinationKey, 256u << 20);
    ASSERT_TRUE(same);
    ASSERT_EQ(same->size(), 4u);
    EXPECT_EQ(same->front().id, 7);
    EXPECT_DOUBLE_EQ(same->front().shownBitsPerSecond, shownRate(256u << 20, 1.999000444));
    // What is found after the copy joins a migrated run: a read-back that differs makes it a mismatch.
    RunRecord found;
    found.verified = ReadBack{.read = true, .equal = false, .firstDifference = 0, .bytes = 4096, .seconds = 0.001};
    ASSERT_TRUE(history->update(5, found));
    const StoredRun joined = **history->find(5);
    EXPECT_EQ(joined.outcome, Outcome::Mismatch);
    EXPECT_EQ(joined.record->verified->firstDifference, 0u);
    EXPECT_EQ(joined.record->measurement->copy.stamp, (CopyStamp{.modified = FileTime{1766916300, 5}}));
    // A run kept from now on gets the next number.
    ASSERT_EQ(*history->record(storedRecord(copied), {}), 9);
}

TEST(HistoryMigration, TheFirstVersionsRunsAreReadWithTheRateTheyPrinted) {
    TempDir dir;
    const std::string path = fixture(dir, "first-schema.sqlite3");
    const std::vector<StoredRun> runs = listed(path);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(versionOf(path), History::kSchemaVersion);
    for (const StoredRun& run : runs) {
        EXPECT_FALSE(run.damaged);
        EXPECT_EQ(run.figures.shownSeconds, 0.005);
        EXPECT_DOUBLE_EQ(*run.figures.shownBitsPerSecond, 4.8e9);  // its "4.8 Gbps"
        EXPECT_EQ(run.sourceAbsolute, "");                         // not kept then
        EXPECT_EQ(run.record->sourceDrive->disks.at(0).fingerprint, "54a7d0b1312a8e2d");
    }
}

// Every row of `path` in SQL's own quoting, each of the third version's columns and, from the
// fourth, the file count apart, and from the fifth the files in flight beside it.
std::vector<std::string> thirdVersionRows(const std::string& path, std::vector<std::string>* files = nullptr) {
    sqlite::Database db(path, sqlite::Database::Access::Read);
    std::string columns;
    for (sqlite::Statement names = db.prepare("SELECT name FROM pragma_table_info('runs') ORDER BY cid"); names.step();)
        if (names.text(0) != "files" && names.text(0) != "files_in_flight")
            columns += (columns.empty() ? "" : " || '|' || ") + ("quote(" + names.text(0) + ")");
    std::vector<std::string> rows;
    sqlite::Statement all =
        db.prepare("SELECT " + columns + (files ? ", quote(files) || '|' || quote(files_in_flight)" : "") +
                   " FROM runs ORDER BY id");
    while (all.step()) {
        rows.push_back(all.text(0));
        if (files) files->push_back(all.text(1));
    }
    return rows;
}

// The third version's file, as its program wrote it (five runs between two tmpfs, one of them of
// 64 KiB), gains the file count: every row kept as it was, each a file's run, and the comparison
// of a file finds the same earlier copies, a folder's none of them.
TEST(HistoryMigration, TheThirdVersionsRunsAreKeptAsFilesAndComparedAsBefore) {
    TempDir dir;
    const std::string path = fixture(dir, "third-schema.sqlite3");
    ASSERT_EQ(versionOf(path), 3);
    const std::vector<std::string> before = thirdVersionRows(path);
    ASSERT_EQ(before.size(), 5u);
    const std::vector<StoredRun> runs = listed(path);
    EXPECT_EQ(versionOf(path), History::kSchemaVersion);
    std::vector<std::string> files;
    EXPECT_EQ(thirdVersionRows(path, &files), before);
    EXPECT_EQ(files, std::vector<std::string>(5, "NULL|NULL"));
    ASSERT_EQ(runs.size(), 5u);
    for (const StoredRun& run : runs) {
        EXPECT_FALSE(run.damaged);
        EXPECT_FALSE(run.figures.tree);
        EXPECT_EQ(historyRow(run)[4], sizeText(double(run.figures.bytes)));
    }
    Result<History> history = History::open(path);
    ASSERT_TRUE(history);
    const auto ids = [&](std::optional<std::uint64_t> files) {
        const Result<std::vector<EarlierRun>> earlier =
            history->sameDrives("memory:tmpfs", "memory:tmpfs", 4u << 20, files);
        std::vector<std::int64_t> found;
        for (const EarlierRun& run : earlier.value()) found.push_back(run.id);
        return found;
    };
    EXPECT_EQ(ids(std::nullopt), (std::vector<std::int64_t>{5, 4, 2, 1}));
    EXPECT_TRUE(ids(1).empty());
}

// The fourth version's file, as its program wrote it (between two tmpfs: two files' runs, four of
// folders, the last too short to time), gains the files in flight: every other column kept as it
// was, a folder's run taken as copied with the program's files in flight of then (no disk spins
// on tmpfs), a file's with none. A folder copied as then is compared with them, one copied one at
// a time with none of them; and such a run, once kept, with those like it alone.
TEST(HistoryMigration, TheFourthVersionsFoldersAreComparedOnlyWithFoldersCopiedAlike) {
    TempDir dir;
    const std::string path = fixture(dir, "fourth-schema.sqlite3");
    ASSERT_EQ(versionOf(path), 4);
    const std::vector<std::string> before = thirdVersionRows(path);
    ASSERT_EQ(before.size(), 6u);
    const std::vector<StoredRun> runs = listed(path);
    EXPECT_EQ(versionOf(path), History::kSchemaVersion);
    std::vector<std::string> files;
    EXPECT_EQ(thirdVersionRows(path, &files), before);
    EXPECT_EQ(files, (std::vector<std::string>{"NULL|NULL", "12|8", "12|8", "40|8", "NULL|NULL", "12|8"}));
    ASSERT_EQ(runs.size(), 6u);
    for (const StoredRun& run : runs) {
        SCOPED_TRACE(run.id);
        EXPECT_FALSE(run.damaged);
        ASSERT_TRUE(run.record);
        const bool tree = run.id != 1 && run.id != 5;
        EXPECT_EQ(run.record->filesInFlight.has_value(), tree);
        if (tree) {
            EXPECT_EQ(*run.record->filesInFlight, FilesInFlight{});
        }
    }

    Result<History> history = History::open(path);
    ASSERT_TRUE(history);
    const auto ids = [&](std::optional<std::uint64_t> count, unsigned inFlight) {
        const Result<std::vector<EarlierRun>> earlier =
            history->sameDrives("memory:tmpfs", "memory:tmpfs", 1200000, count, inFlight);
        std::vector<std::int64_t> found;
        for (const EarlierRun& run : earlier.value()) found.push_back(run.id);
        return found;
    };
    EXPECT_EQ(ids(12, kDefaultInFlight), (std::vector<std::int64_t>{3, 2}));
    EXPECT_TRUE(ids(12, 1).empty());
    // A run of the same folder copied one at a time, kept now: the next such run finds it alone.
    RunRecord alone = *runs[runs.size() - 2].record;  // run 2's
    alone.filesInFlight = FilesInFlight{.count = 1, .why = FilesInFlight::Why::Asked};
    alone.figures = figuresOf(alone);
    const Result<std::int64_t> kept = history->record(alone, {});
    ASSERT_TRUE(kept);
    EXPECT_EQ(ids(12, 1), std::vector<std::int64_t>{*kept});
    EXPECT_EQ(ids(12, kDefaultInFlight), (std::vector<std::int64_t>{3, 2}));
    EXPECT_EQ((**history->find(*kept)).record->filesInFlight, alone.filesInFlight);
}

// A migration that runs out of room (ulimit -f here, a full disk alike) is rolled back whole:
// the file stays at its version, byte for byte, and is migrated once there is room.
TEST(HistoryMigration, AMigrationThatFailsLeavesTheFileAtItsVersion) {
    for (const char* name : {"first-schema.sqlite3", "second-schema.sqlite3"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = fixture(dir, name);
        const int version = versionOf(path);
        const std::string before = readFile(path);
        {
            const WriteSignalsIgnored writeErrorsInstead;
            rlimit was{};
            ::getrlimit(RLIMIT_FSIZE, &was);
            // Room for a page or two more: a step or two of the migration, never all of it.
            const rlimit small{rlim_t(before.size() + 8192), was.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &small);
            const Result<History> history = History::open(path);
            ::setrlimit(RLIMIT_FSIZE, &was);
            EXPECT_FALSE(history);
        }
        EXPECT_EQ(versionOf(path), version);
        EXPECT_TRUE(readFile(path) == before);
        EXPECT_FALSE(listed(path).empty());
        EXPECT_EQ(versionOf(path), History::kSchemaVersion);
    }
}

// The comparison's question is answered from the index alone, with thousands of runs on the
// same drives: the plan SQLite makes for it names a covering index, for a file's run and for a
// folder's.
TEST(HistoryMigration, TheComparisonReadsACoveringIndexOnly) {
    const struct {
        const char* query;
        const char* seek;
    } questions[] = {
        {History::kSameDrivesQuery,
         "(source_key=? AND destination_key=? AND outcome=? AND files_in_flight=? AND files=? AND bytes>? AND "
         "bytes<?)"},
        {History::kSameTreesQuery,
         "(source_key=? AND destination_key=? AND outcome=? AND files_in_flight=? AND files>? AND files<?)"},
    };
    for (const char* name :
         {"", "second-schema.sqlite3", "third-schema.sqlite3", "fourth-schema.sqlite3"}) {  // made fresh, and migrated
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = *name ? fixture(dir, name) : std::string(dir / "history.sqlite3");
        ASSERT_TRUE(History::open(path));
        sqlite::Database db(path);
        for (const auto& question : questions) {
            sqlite::Statement plan = db.prepare(std::string("EXPLAIN QUERY PLAN ") + question.query);
            std::string details;
            while (plan.step()) details += plan.text(3) + "\n";
            EXPECT_NE(details.find(std::string("USING COVERING INDEX runs_by_drives ") + question.seek),
                      std::string::npos)
                << details;
        }
    }
}

// A history changed behind the program's back, on real SQLite files tampered with in SQL: each
// row that cannot be a run it kept is listed as damaged and never throws, and is compared with
// only where the figures the comparison reads still hold;
// a file whose tables are another program's is neither migrated nor touched.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "measure/history/comparison.h"
#include "measure/history/history.h"
#include "measure/history/history_rows.h"
#include "measure/history/run_history.h"
#include "measure/history/stored_record.h"
#include "measure/text/messages.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"

using namespace measure;
using namespace testsupport;

namespace {

RunRecord copied(std::uint64_t bytes, double seconds) {
    const DriveEnd disk{.kind = EndKind::Disks, .disks = {{.name = "sdb", .fingerprint = "f1"}}, .fileSystem = "ext4"};
    RunRecord run{.outcome = Outcome::Copied, .sourceBytes = bytes, .sourceDrive = disk, .destinationDrive = disk};
    run.measurement = Measurement{.seconds = seconds, .elapsed = std::chrono::nanoseconds(std::int64_t(seconds * 1e9))};
    run.measurement->copy.copied = true;
    run.measurement->copy.bytes = bytes;
    for (int point = 0; point <= 20; ++point)
        run.measurement->course.push_back({seconds * point / 20, bytes * std::uint64_t(point) / 20});
    run.figures = figuresOf(run);
    return run;
}

History opened(const std::string& path) {
    auto history = History::open(path);
    if (auto* why = std::get_if<std::string>(&history)) throw std::runtime_error(*why);
    return std::move(std::get<History>(history));
}

void execute(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(done, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

}  // namespace

TEST(TamperedHistory, ARowThatDoesNotHoldIsListedAsDamagedAndComparedOnlyWhereItsFiguresHold) {
    const struct Case {
        const char* set;     // what the second of three runs is changed to
        const char* damage;  // why it is damaged; none where it still holds
        // The comparison still reads it: it reads the size, the shown rate and the time alone,
        // from the index, and a row whose other columns were changed keeps those.
        bool compared;
    } cases[] = {
        {"bytes = -1", messages::damage::kBytes, false},
        {"bytes = 4611686018427387905", messages::damage::kBytes, false},  // 2^62 + 1
        {"seconds = -1", messages::damage::kFigures, true},
        {"shown_bits_per_second = -1e308", messages::damage::kFigures, false},
        {"shown_bits_per_second = 9e999", messages::damage::kFigures, false},  // infinite
        {"last_phase_bits_per_second = 1e300", messages::damage::kFigures, true},
        {"bytes = 'lots'", messages::damage::kColumnType, false},
        {"bytes = 1.5", messages::damage::kColumnType, false},
        {"shown_bits_per_second = 'fast'", messages::damage::kColumnType, false},
        {"outcome = 42", messages::damage::kColumnType, false},
        {"seconds = x'00'", messages::damage::kColumnType, true},
        {"course = 'text'", messages::damage::kColumnType, true},
        {"record = '[1, 2]'", messages::damage::kRecord, true},
        {"record = 'not JSON'", messages::damage::kRecord, true},
        {"record_version = 99", messages::damage::kRecordVersion, true},
        {"record = json_set(record, '$.measurement.seconds', 'slow')", messages::damage::kRecordNumber, true},
        {"record = json_set(record, '$.failure', json('{\"step\": 5, \"errno\": \"EIO\"}'))",
         messages::damage::kRecordNumber, true},
        {"record = json_set(record, '$.verified', json('{\"first_difference\": -5}'))", messages::damage::kRecordNumber,
         true},
        {"record = json_set(record, '$.outcome', 99)", messages::damage::kRecordNumber, true},
        {"record = json_set(record, '$.failure.path', json('{\"hex\": \"2fz\"}'))", messages::damage::kRecordName,
         true},
        // A file count beside a file's record, or a folder's record without one: the comparison
        // asks by the column, and a row that says two things is neither.
        {"files = 3", messages::damage::kFiles, false},
        {"files = 'many'", messages::damage::kColumnType, false},
        {"record = json_set(record, '$.source_tree', json('{\"files\": 3}'))", messages::damage::kFiles, true},
        {"course = x'00000000'", messages::damage::kCourse, true},                // half a point
        {"course = x'0000C07F00000000'", messages::damage::kCourse, true},        // NaN seconds
        {"course = x'000000000000807F'", messages::damage::kCourse, true},        // infinite bytes
        {"record = quote(zeroblob(600000))", messages::damage::kTooLarge, true},  // 1.2 MB of text
        {"course = zeroblob(2000000)", messages::damage::kTooLarge, true},
        {"source_path = quote(zeroblob(40000))", messages::damage::kTooLarge, true},
        {"at_utc = quote(zeroblob(40000))", messages::damage::kTooLarge, false},
        // Wrong types where the window reads no number: shown, and read without throwing.
        {"record = json_set(record, '$.notes', json('[[5, [1]], \"x\"]'))", nullptr, true},
        {"record = json_set(record, '$.verified', json('{\"stopped\": \"no\", \"equal\": 1}'))", nullptr, true},
        {"record = json_set(record, '$.source_file_system', json('[3]'))", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        TempDir dir;
        const std::string path = dir / "history.sqlite3";
        {
            History history = opened(path);
            for (double seconds : {1.0, 2.0, 4.0})
                ASSERT_TRUE(std::holds_alternative<std::int64_t>(history.record(copied(1 << 20, seconds), {})));
        }
        execute(path, std::string("PRAGMA wal_checkpoint(TRUNCATE); UPDATE runs SET ") + c.set + " WHERE id = 2;");
        const std::string before = readFile(path);
        History history = opened(path);
        const std::vector<StoredRun> listed = history.last(20).value();
        ASSERT_EQ(listed.size(), 3u);
        const StoredRun& changed = listed[1];
        ASSERT_EQ(changed.id, 2);
        EXPECT_EQ(changed.damaged, c.damage ? std::optional<std::string>(c.damage) : std::nullopt);
        EXPECT_FALSE(listed[0].damaged || listed[2].damaged);
        EXPECT_NO_THROW(storedRecord(changed));
        ASSERT_TRUE(history.find(2).value());
        EXPECT_EQ(history.find(2).value()->damaged, changed.damaged);
        // The comparison reads the others alone: 1 s and 4 s for 1 MiB, their median 2.5 s's rate.
        const auto comparison =
            compareWith(history.sameDrives(listed[0].sourceKey, listed[0].destinationKey, 1 << 20).value(), 1);
        ASSERT_TRUE(comparison);
        EXPECT_EQ(comparison->runs, c.compared ? 3u : 2u);
        EXPECT_EQ(comparison->previous->id, 3);
        const std::vector<std::string> row = historyRow(changed);
        if (c.damage) {
            EXPECT_EQ(std::vector<std::string>(row.begin() + 4, row.end()),
                      (std::vector<std::string>{"", "", "", messages::kHistoryDamaged}));
        }
        EXPECT_EQ(readFile(path), before);  // listed, never repaired
    }
}

// Only this program's tables are migrated; under its version number, another program's file is
// refused before anything is written.
TEST(TamperedHistory, AFileWhoseTablesAreNotOursIsRefusedAndLeftByteForByte) {
    const std::string first = std::string(TEST_FIXTURES) + "/history/first-schema.sqlite3";
    const struct Case {
        const char* name;
        bool fromFirst;  // the first version's file, then `sql`
        const char* sql;
    } cases[] = {
        {"foreign runs of version 1", false, "CREATE TABLE runs (id INTEGER PRIMARY KEY, x); PRAGMA user_version = 1;"},
        {"foreign runs of version 2", false, "CREATE TABLE runs (id INTEGER PRIMARY KEY, x); PRAGMA user_version = 2;"},
        {"another program's table beside", true, "CREATE TABLE notes (text);"},
        {"a column less", true, "ALTER TABLE runs DROP COLUMN host;"},
        {"a column more", true, "ALTER TABLE runs ADD COLUMN copy_device INTEGER;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "history.sqlite3";
        if (c.fromFirst) std::filesystem::copy_file(first, path);
        execute(path, c.sql);
        ::chmod(path.c_str(), 0600);
        const std::string before = readFile(path);
        const auto history = History::open(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(history));
        EXPECT_EQ(std::get<std::string>(history), messages::kHistoryNotOurs);
        EXPECT_EQ(readFile(path), before);
        EXPECT_FALSE(std::filesystem::exists(path + "-wal") || std::filesystem::exists(path + "-journal"));
    }
}

// A relative path is kept as typed, and beside it in the record as it was from the run's folder:
// the listing, read from elsewhere, names the file.
TEST(TamperedHistory, ARelativePathIsKeptAsTypedAndFromTheRunsFolder) {
    TempDir dir;
    History history = opened(dir / "history.sqlite3");
    RunRecord run = copied(1 << 20, 1);
    run.sourceDrive.reset();
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(
        history.record(run, {.sourcePath = "in/../source.bin", .destinationPath = "/abs/copy.bin"})));
    const StoredRun stored = history.last(1).value().front();
    const std::string folder = std::filesystem::current_path().string();
    EXPECT_EQ(stored.sourcePath, "in/../source.bin");
    EXPECT_EQ(stored.sourceAbsolute, folder + "/in/../source.bin");  // no link resolved, no ".." taken away
    EXPECT_EQ(stored.destinationAbsolute, "/abs/copy.bin");
    EXPECT_EQ(historyRow(stored)[2], folder + "/in/../source.bin");
}

#include "measure/history/history.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>

#include <sqlite3.h>

#include "measure/history/course_pack.h"
#include "measure/history/earlier_record.h"
#include "measure/history/history_file.h"
#include "measure/history/record_codec.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

constexpr const char* kSchema = R"(
CREATE TABLE runs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at_utc TEXT NOT NULL,
  host TEXT NOT NULL,
  version TEXT NOT NULL,
  source_path TEXT NOT NULL,
  destination_path TEXT NOT NULL,
  source_absolute TEXT NOT NULL,
  destination_absolute TEXT NOT NULL,
  source_key TEXT NOT NULL,
  destination_key TEXT NOT NULL,
  source_drive TEXT NOT NULL,
  destination_drive TEXT NOT NULL,
  outcome INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  shown_seconds REAL NOT NULL,
  seconds REAL NOT NULL,
  shown_bits_per_second REAL,
  bits_per_second REAL,
  last_phase_bits_per_second REAL,
  slowest_second_bits_per_second REAL,
  fastest_second_bits_per_second REAL,
  stalled_seconds REAL NOT NULL,
  copy_device INTEGER,
  copy_inode INTEGER,
  record_version INTEGER NOT NULL,
  record TEXT NOT NULL,
  course BLOB NOT NULL,
  files INTEGER,
  files_in_flight INTEGER
);
)";
// What the comparison reads, all of it in the index: the same key at both ends, the outcome, the
// files in flight, the file count and the size it asks by, and the rate and time it shows (the id
// is in every index of the table). Its query never reaches the table, however many runs the drives
// have. The files in flight and the count come before the size: a file's run asks for none of
// either (NULL), which leaves the size's range to the index's seek; a folder's asks for one
// number in flight, which leaves the count's range to it.
constexpr const char* kIndex =
    "CREATE INDEX runs_by_drives ON runs (source_key, destination_key, outcome, files_in_flight, files, bytes, "
    "shown_bits_per_second, at_utc);";

// What one row may hold. A row is read whole into memory, its record decoded: a row past these
// (none this program writes comes near them) is listed as damaged without its big columns being
// read, so that a file of someone else's making cannot cost the listing seconds and gigabytes.
// The record holds a run's figures, notes and drives' facts: a few KiB.
constexpr std::int64_t kMostRecordBytes = std::int64_t(1) << 20;
// The course is kStoredPoints at 8 bytes, 4 KiB: room for a later version's longer ones.
constexpr std::int64_t kMostCourseBytes = std::int64_t(1) << 20;
// A path, a drive's text or key: PATH_MAX is 4 KiB.
constexpr std::int64_t kMostTextBytes = std::int64_t(64) << 10;
// What no copy can have taken or reached: bytes beyond what a file may hold (2^62), a run of
// over thirty years, a rate of over a petabit a second.
constexpr std::int64_t kMostBytes = std::int64_t(1) << 62;
constexpr double kMostSeconds = 1e9;
constexpr double kMostBitsPerSecond = 1e15;

// Whether a column holds more than `most` bytes, and the column where it holds no more.
std::string longerThan(const std::string& column, std::int64_t most) {
    return "length(" + column + ") > " + std::to_string(most);
}
std::string capped(const std::string& column, std::int64_t most) {
    return "CASE WHEN NOT " + longerThan(column, most) + " THEN " + column + " END";
}

// The columns as read, in storedRun's order, each big one only where it fits; the last says
// whether one did not.
constexpr const char* kTextColumns[] = {"at_utc",          "source_path",          "destination_path",
                                        "source_absolute", "destination_absolute", "source_key",
                                        "destination_key", "source_drive",         "destination_drive"};
enum Column {
    kId,
    kAt,
    kSourcePath,
    kDestinationPath,
    kSourceAbsolute,
    kDestinationAbsolute,
    kSourceKey,
    kDestinationKey,
    kSourceDrive,
    kDestinationDrive,
    kOutcome,
    kBytes,
    kShownSeconds,
    kSeconds,
    kShownRate,
    kRate,
    kLastPhaseRate,
    kSlowestRate,
    kFastestRate,
    kStalledSeconds,
    kCopyDevice,
    kCopyInode,
    kRecordVersion,
    kRecord,
    kCourse,
    kFiles,
    kFilesInFlight,
    kOversized
};
std::string selectedColumns() {
    std::string columns = "id";
    std::string oversized = "0";
    for (const char* text : kTextColumns) {
        columns += std::string(", ") + capped(text, kMostTextBytes);
        oversized += " OR " + longerThan(text, kMostTextBytes);
    }
    columns +=
        ", outcome, bytes, shown_seconds, seconds, shown_bits_per_second, bits_per_second, "
        "last_phase_bits_per_second, slowest_second_bits_per_second, fastest_second_bits_per_second, "
        "stalled_seconds, copy_device, copy_inode, record_version";
    columns += ", " + capped("record", kMostRecordBytes) + ", " + capped("course", kMostCourseBytes);
    columns += ", files, files_in_flight";
    oversized += " OR " + longerThan("record", kMostRecordBytes) + " OR " + longerThan("course", kMostCourseBytes);
    return columns + ", (" + oversized + ")";
}

std::optional<StoredRun::Copy> copyOf(const sqlite::Statement& row) {
    const auto device = row.optionalInteger(kCopyDevice), inode = row.optionalInteger(kCopyInode);
    if (!device || !inode) return std::nullopt;
    return StoredRun::Copy{.device = dev_t(*device), .inode = ino_t(*inode)};
}

// The types each column must hold: SQLite keeps whatever it is given.
enum class Held { Integer, Real, Text, Blob, MaybeReal, MaybeInteger };
constexpr Held kHeld[] = {Held::Integer,      Held::Text,         Held::Text,      Held::Text,      Held::Text,
                          Held::Text,         Held::Text,         Held::Text,      Held::Text,      Held::Text,
                          Held::Integer,      Held::Integer,      Held::Real,      Held::Real,      Held::MaybeReal,
                          Held::MaybeReal,    Held::MaybeReal,    Held::MaybeReal, Held::MaybeReal, Held::Real,
                          Held::MaybeInteger, Held::MaybeInteger, Held::Integer,   Held::Text,      Held::Blob,
                          Held::MaybeInteger, Held::MaybeInteger};
static_assert(std::size(kHeld) == kOversized);

bool holds(const sqlite::Statement& row, int column, Held held) {
    const int type = row.type(column);
    switch (held) {
    case Held::Integer: return type == SQLITE_INTEGER;
    case Held::Real: return type == SQLITE_FLOAT || type == SQLITE_INTEGER;
    case Held::Text: return type == SQLITE_TEXT;
    case Held::Blob: return type == SQLITE_BLOB;
    case Held::MaybeReal: return type == SQLITE_NULL || type == SQLITE_FLOAT || type == SQLITE_INTEGER;
    case Held::MaybeInteger: return type == SQLITE_NULL || type == SQLITE_INTEGER;
    }
    return false;
}

bool within(double value, double most) { return std::isfinite(value) && value >= 0 && value <= most; }
bool within(const std::optional<double>& value, double most) { return !value || within(*value, most); }

// The codes the outcome column may hold: one for each outcome there is.
std::optional<Outcome> outcomeOf(std::int64_t code) {
    for (int value = int(Outcome::Copied); value <= int(Outcome::Mismatch); ++value)
        if (outcomeCode(Outcome(value)) == code) return Outcome(value);
    return std::nullopt;
}

// The figures a row holds, checked; none where one is out of its range.
std::optional<RunFigures> figuresIn(const sqlite::Statement& row) {
    RunFigures figures;
    const std::int64_t bytes = row.integer(kBytes);
    if (bytes < 0 || bytes > kMostBytes) return std::nullopt;
    figures.bytes = std::uint64_t(bytes);
    figures.shownSeconds = row.real(kShownSeconds);
    figures.seconds = row.real(kSeconds);
    figures.shownBitsPerSecond = row.optionalReal(kShownRate);
    figures.bitsPerSecond = row.optionalReal(kRate);
    figures.lastPhaseBitsPerSecond = row.optionalReal(kLastPhaseRate);
    figures.slowestSecondBitsPerSecond = row.optionalReal(kSlowestRate);
    figures.fastestSecondBitsPerSecond = row.optionalReal(kFastestRate);
    figures.stalledSeconds = row.real(kStalledSeconds);
    for (const double seconds : {figures.shownSeconds, figures.seconds, figures.stalledSeconds})
        if (!within(seconds, kMostSeconds)) return std::nullopt;
    for (const auto& rate : {figures.shownBitsPerSecond, figures.bitsPerSecond, figures.lastPhaseBitsPerSecond,
                             figures.slowestSecondBitsPerSecond, figures.fastestSecondBitsPerSecond})
        if (!within(rate, kMostBitsPerSecond)) return std::nullopt;
    return figures;
}

// What one row holds, checked: a row that cannot be a run this program kept is given back as
// damaged, with what of it can be shown (its number, time, paths and drives).
StoredRun storedRun(const sqlite::Statement& row) {
    const auto text = [&](int column) { return row.type(column) == SQLITE_TEXT ? row.text(column) : std::string(); };
    StoredRun run;
    run.id = row.integer(kId);
    run.atUtc = text(kAt);
    run.sourcePath = text(kSourcePath);
    run.destinationPath = text(kDestinationPath);
    run.sourceAbsolute = text(kSourceAbsolute);
    run.destinationAbsolute = text(kDestinationAbsolute);
    run.sourceKey = text(kSourceKey);
    run.destinationKey = text(kDestinationKey);
    run.sourceDrive = text(kSourceDrive);
    run.destinationDrive = text(kDestinationDrive);
    const auto damaged = [&](const std::string& why) {
        run.damaged = why;
        return run;
    };
    if (row.integer(kOversized) != 0) return damaged(messages::damage::kTooLarge);
    for (int column = 0; column < int(std::size(kHeld)); ++column)
        if (!holds(row, column, kHeld[column])) return damaged(messages::damage::kColumnType);
    const std::int64_t bytes = row.integer(kBytes);
    if (bytes < 0 || bytes > kMostBytes) return damaged(messages::damage::kBytes);
    const std::optional<RunFigures> figures = figuresIn(row);
    if (!figures) return damaged(messages::damage::kFigures);
    const std::optional<Outcome> outcome = outcomeOf(row.integer(kOutcome));
    if (!outcome) return damaged(messages::damage::kColumnType);
    Result<RunRecord> record = decode(row.text(kRecord), int(row.integer(kRecordVersion)));
    if (!record) return damaged(record.error());
    // The count the comparison asks by is the record's: a row whose column says otherwise would
    // be compared as one tree and listed as another.
    const std::optional<TreeCounts> tree = record->tree();
    if (row.optionalInteger(kFiles) != (tree ? std::optional(std::int64_t(tree->files)) : std::nullopt))
        return damaged(messages::damage::kFiles);
    const std::optional<unsigned> inFlight = record->inFlight();
    if (row.optionalInteger(kFilesInFlight) != (inFlight ? std::optional(std::int64_t(*inFlight)) : std::nullopt))
        return damaged(messages::damage::kFilesInFlight);
    auto course = unpackCourse(row.blob(kCourse));
    if (!course) return damaged(messages::damage::kCourse);
    run.outcome = *outcome;
    run.figures = *figures;
    run.figures.tree = tree;
    run.copy = copyOf(row);
    run.record = std::move(*record);
    run.course = std::move(*course);
    return run;
}

// A path as it was from the working folder: joined to it where relative, no link resolved.
std::string absoluteFrom(const std::string& path) {
    if (path.empty()) return path;
    std::error_code failed;
    const std::filesystem::path joined = std::filesystem::absolute(path, failed);
    return failed ? path : joined.string();
}

// The format has to match the one localTimeText parses, or the listing would show the raw UTC
// text.
std::string nowUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A transaction that is rolled back unless committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so what is read inside the transaction cannot
    // be changed by another process before the commit. A plain BEGIN would take it only at the
    // first write.
    explicit Transaction(sqlite::Database& db) : db_(db) { db_.execute("BEGIN IMMEDIATE"); }
    ~Transaction() {
        // Runs during stack unwinding as well, so the plain C call is used and its result ignored:
        // a destructor has no way to report a failure.
        if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        db_.execute("COMMIT");
        // Set after COMMIT has gone through; if that throws, the destructor still rolls back.
        done_ = true;
    }

private:
    sqlite::Database& db_;
    bool done_ = false;
};

// user_version is an integer SQLite keeps in the file's header for the application's use; it is 0
// until someone sets it.
int userVersion(sqlite::Database& db) {
    sqlite::Statement version = db.prepare("PRAGMA user_version");
    return version.step() ? int(version.integer(0)) : 0;
}

// The columns of the runs table in each version, in order.
const std::vector<std::string> kFirstColumns = {"id",
                                                "at_utc",
                                                "host",
                                                "version",
                                                "source_path",
                                                "destination_path",
                                                "source_key",
                                                "destination_key",
                                                "source_drive",
                                                "destination_drive",
                                                "bytes",
                                                "seconds",
                                                "bits_per_second",
                                                "sustained_bits_per_second",
                                                "outcome",
                                                "course",
                                                "record"};
const std::vector<std::string> kThirdColumns = {"id",
                                                "at_utc",
                                                "host",
                                                "version",
                                                "source_path",
                                                "destination_path",
                                                "source_absolute",
                                                "destination_absolute",
                                                "source_key",
                                                "destination_key",
                                                "source_drive",
                                                "destination_drive",
                                                "outcome",
                                                "bytes",
                                                "shown_seconds",
                                                "seconds",
                                                "shown_bits_per_second",
                                                "bits_per_second",
                                                "last_phase_bits_per_second",
                                                "slowest_second_bits_per_second",
                                                "fastest_second_bits_per_second",
                                                "stalled_seconds",
                                                "copy_device",
                                                "copy_inode",
                                                "record_version",
                                                "record",
                                                "course"};

std::vector<std::string> columnsOf(int version) {
    if (version >= 3) {
        std::vector<std::string> columns = kThirdColumns;
        if (version >= 4) columns.push_back("files");            // a folder's file count; none of a file's run
        if (version >= 5) columns.push_back("files_in_flight");  // of a folder's run; none of a file's
        return columns;
    }
    std::vector<std::string> columns = kFirstColumns;
    if (version >= 2) columns.insert(columns.end(), {"copy_device", "copy_inode"});
    return columns;
}

// A file of `version` is this program's: its runs table with that version's columns, and
// nothing beside it but its index and SQLite's own table of AUTOINCREMENT. Any other program's
// table under the same version number is refused, before anything is migrated over it.
void checkOurs(sqlite::Database& db, int version) {
    sqlite::Statement objects = db.prepare("SELECT type, name FROM sqlite_master");
    while (objects.step()) {
        const std::string type = objects.text(0), name = objects.text(1);
        const bool ours = (type == "table" && (name == "runs" || name == "sqlite_sequence")) ||
                          (type == "index" && name == "runs_by_drives");
        if (!ours) throw std::runtime_error(messages::kHistoryNotOurs);
    }
    std::vector<std::string> columns;
    sqlite::Statement described = db.prepare("SELECT name FROM pragma_table_info('runs') ORDER BY cid");
    while (described.step()) columns.push_back(described.text(0));
    if (columns != columnsOf(version)) throw std::runtime_error(messages::kHistoryNotOurs);
}

// The figures of a run as their columns hold them, bound from `first` on in kThirdColumns'
// order (shown_seconds to stalled_seconds).
void bindFigures(sqlite::Statement& statement, int first, const RunFigures& figures) {
    statement.bind(first, figures.shownSeconds)
        .bind(first + 1, figures.seconds)
        .bind(first + 2, figures.shownBitsPerSecond)
        .bind(first + 3, figures.bitsPerSecond)
        .bind(first + 4, figures.lastPhaseBitsPerSecond)
        .bind(first + 5, figures.slowestSecondBitsPerSecond)
        .bind(first + 6, figures.fastestSecondBitsPerSecond)
        .bind(first + 7, figures.stalledSeconds);
}

// Brings a file of the first or the second version to this one, inside the caller's
// transaction. Each row's columns are carried as they are; its record, the public JSON of the
// run, is read once into the codec's form with its figures, the copy's stamp and the absolute
// paths that the record held. A row whose record cannot be read keeps it as it was, under
// record version 0, and is listed as damaged: nothing of it is lost. A file of the third or the
// fourth version keeps its rows and gains the columns it lacks, filled from the records.
void migrate(sqlite::Database& db, int from) {
    if (from == 3 || from == 4) {
        // Of the third, every run kept is a file's: its count none, and none in flight.
        if (from == 3) db.execute("ALTER TABLE runs ADD COLUMN files INTEGER;");
        db.execute("ALTER TABLE runs ADD COLUMN files_in_flight INTEGER; DROP INDEX runs_by_drives;");
        // Of the fourth, a folder's run was copied as every folder then was: its record says how.
        sqlite::Statement rows = db.prepare("SELECT id, record_version, " + capped("record", kMostRecordBytes) +
                                            " FROM runs WHERE files IS NOT NULL");
        sqlite::Statement update = db.prepare("UPDATE runs SET files_in_flight = ?2 WHERE id = ?1");
        while (rows.step()) {
            if (rows.type(1) != SQLITE_INTEGER || rows.type(2) != SQLITE_TEXT) continue;  // listed as damaged
            const Result<RunRecord> record = decode(rows.text(2), int(rows.integer(1)));
            if (!record || !record->inFlight()) continue;
            update.bind(1, rows.integer(0)).bind(2, std::int64_t(*record->inFlight())).step();
            update.reset();
        }
        db.execute(kIndex);
        return;
    }
    std::int64_t sequence = 0;
    {
        sqlite::Statement kept = db.prepare("SELECT seq FROM sqlite_sequence WHERE name = 'runs'");
        if (kept.step()) sequence = kept.integer(0);
    }
    const char* copyColumns = from >= 2 ? "copy_device, copy_inode" : "NULL, NULL";
    db.execute(std::string(kSchema).replace(std::string(kSchema).find("runs ("), 4, "runs_migrated"));
    db.execute(std::string("INSERT INTO runs_migrated (id, at_utc, host, version, source_path, destination_path, "
                           "source_absolute, destination_absolute, source_key, destination_key, source_drive, "
                           "destination_drive, outcome, bytes, shown_seconds, seconds, shown_bits_per_second, "
                           "bits_per_second, last_phase_bits_per_second, stalled_seconds, copy_device, copy_inode, "
                           "record_version, record, course) SELECT id, at_utc, host, version, source_path, "
                           "destination_path, '', '', source_key, destination_key, source_drive, destination_drive, "
                           "outcome, bytes, seconds, seconds, NULL, NULL, NULL, 0, ") +
               copyColumns + ", 0, record, course FROM runs");
    sqlite::Statement rows = db.prepare("SELECT id, outcome, bytes, seconds, " + std::string(copyColumns) + ", " +
                                        capped("record", kMostRecordBytes) + " FROM runs");
    sqlite::Statement update = db.prepare(
        "UPDATE runs_migrated SET outcome = ?2, record_version = ?3, record = ?4, source_absolute = ?5, "
        "destination_absolute = ?6, shown_seconds = ?7, seconds = ?8, shown_bits_per_second = ?9, "
        "bits_per_second = ?10, last_phase_bits_per_second = ?11, slowest_second_bits_per_second = ?12, "
        "fastest_second_bits_per_second = ?13, stalled_seconds = ?14 WHERE id = ?1");
    while (rows.step()) {
        if (rows.type(1) != SQLITE_TEXT || rows.type(2) != SQLITE_INTEGER ||
            (rows.type(3) != SQLITE_FLOAT && rows.type(3) != SQLITE_INTEGER) || rows.type(6) != SQLITE_TEXT)
            continue;
        const std::int64_t bytes = rows.integer(2);
        const double seconds = rows.real(3);
        if (bytes < 0 || bytes > kMostBytes || !within(seconds, kMostSeconds)) continue;
        EarlierRow row{.outcome = rows.text(1), .bytes = std::uint64_t(bytes), .seconds = seconds};
        if (rows.type(4) == SQLITE_INTEGER && rows.type(5) == SQLITE_INTEGER)
            row.copy = std::pair(dev_t(rows.integer(4)), ino_t(rows.integer(5)));
        const std::string json = rows.text(6);
        const std::optional<RunRecord> record = earlierRecord(row, json);
        if (!record) continue;
        const auto [sourceAbsolute, destinationAbsolute] = earlierAbsolutePaths(json);
        update.bind(1, rows.integer(0))
            .bind(2, std::int64_t(outcomeCode(record->outcome)))
            .bind(3, std::int64_t(kRecordCodecVersion))
            .bind(4, encode(*record))
            .bind(5, sourceAbsolute)
            .bind(6, destinationAbsolute);
        bindFigures(update, 7, figuresOf(*record));
        update.step();
        update.reset();
    }
    db.execute("DROP TABLE runs; ALTER TABLE runs_migrated RENAME TO runs;");
    db.execute(kIndex);
    // No number is given twice, not even one of a run forgotten before the migration.
    db.prepare("UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'runs' AND seq < ?1").bind(1, sequence).step();
}

// Makes the schema in a fresh file, or checks that the file's is one this program knows.
// Nothing is written before the version and the tables are known: a file of a newer version, or
// of another program, stays exactly as it was; a migration that fails leaves it at its version.
void readySchema(sqlite::Database& db) {
    if (const int version = userVersion(db); version > History::kSchemaVersion)
        throw std::runtime_error(messages::kHistoryNewer + std::to_string(version) + ")");
    else if (version != 0)
        checkOurs(db, version);
    if (userVersion(db) != History::kSchemaVersion) {
        Transaction making(db);
        const int version = userVersion(db);  // another run may have made or migrated it meanwhile
        if (version == 0) {
            sqlite::Statement tables = db.prepare("SELECT count(*) FROM sqlite_master");
            if (tables.step() && tables.integer(0) != 0) throw std::runtime_error(messages::kHistoryNotOurs);
            db.execute(kSchema);
            db.execute(kIndex);
        } else if (version != History::kSchemaVersion) {
            checkOurs(db, version);
            migrate(db, version);
        }
        db.execute("PRAGMA user_version = " + std::to_string(History::kSchemaVersion));
        making.commit();
    }
    // Two runs at once both write; where the file system cannot share WAL's memory (a home on a
    // network share), SQLite stays with its rollback journal.
    sqlite3_exec(db.handle(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    // A crash or power loss may lose the last run kept, never the history before it.
    sqlite3_exec(db.handle(), "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
}

// Splits a key at each '+' and skips empty parts: "a+b" gives "a" and "b", and an empty key gives
// nothing. A key without a '+' is its own single part, so keys of ends without disks pass through
// here too.
std::vector<std::string> fingerprintsOf(const std::string& key) {
    std::vector<std::string> parts;
    for (std::size_t from = 0; from <= key.size();) {
        const std::size_t to = std::min(key.find('+', from), key.size());
        if (to > from) parts.push_back(key.substr(from, to - from));
        from = to + 1;
    }
    return parts;
}

// An end on one of `keys`, as the listing narrows it by a drive: the same key, or a disk in
// common (a btrfs over two disks is listed under either). The comparison asks for the same key.
bool onOneOf(const std::string& endKey, const std::vector<std::string>& keys) {
    // An end that nothing names matches no filter.
    if (endKey.empty()) return false;
    const std::vector<std::string> mine = fingerprintsOf(endKey);
    for (const std::string& key : keys)
        for (const std::string& part : fingerprintsOf(key))
            if (std::find(mine.begin(), mine.end(), part) != mine.end()) return true;
    return false;
}

}  // namespace

std::string endKey(const std::optional<DriveEnd>& end) {
    if (!end) return {};
    switch (end->kind) {
    case EndKind::Disks: {
        std::set<std::string> disks;
        for (const Disk& disk : end->disks)
            disks.insert(disk.fingerprint.empty() ? "name:" + disk.name : disk.fingerprint);
        std::string key;
        for (const std::string& disk : disks) key += (key.empty() ? "" : "+") + disk;
        return key;
    }
    case EndKind::Memory: return "memory:" + end->fileSystem;
    case EndKind::Fuse: return "fuse:" + end->detail;
    case EndKind::Network: return "network:" + end->detail;
    case EndKind::Overlay:
    case EndKind::Unknown: break;
    }
    return {};
}

std::optional<KeptCopy> keptCopyOf(const StoredRun& run) {
    if (!run.copy || run.outcome != Outcome::Copied || !run.record || !run.record->measurement) return std::nullopt;
    const Measurement& measured = *run.record->measurement;
    // A run stored before the stamp was kept has none: its copy is known by device, inode and
    // size alone.
    return KeptCopy{.paths = {run.sourcePath, run.destinationPath},
                    .bytes = run.figures.bytes,
                    .device = run.copy->device,
                    .inode = run.copy->inode,
                    .stamp = measured.copy.stamp,
                    .copyElapsed = measured.elapsed,
                    .tree = run.record->ofTree(),  // known again by its top folder, not as a file
                    .filesInFlight = run.record->filesInFlight};
}

// SQLite opens the walked path, which has no link left in it, so that SQLITE_OPEN_NOFOLLOW
// holds. A path through the held folder (/proc/self/fd/N/history.sqlite3) would gain nothing:
// SQLite reads that link back to the folder's path and opens the file and its side files by
// that name all the same, and NOFOLLOW refuses it for the link it is.
Result<History> History::open(const std::string& path) {
    return attempt<History>([&] {
        auto prepared = prepareHistoryFile(path);
        if (auto* refused = std::get_if<std::string>(&prepared)) throw std::runtime_error(*refused);
        HistoryFile& file = std::get<HistoryFile>(prepared);
        sqlite::Database db(file.path());
        sqlite3_busy_timeout(db.handle(), 5000);
        readySchema(db);  // a throw here lets an empty file made here go with `prepared`
        file.keep();
        return History(std::move(db));
    });
}

Result<History> History::openForReading(const std::string& path) {
    auto found = attempt<std::optional<History>>([&]() -> std::optional<History> {
        auto looked = findHistoryFile(path);
        if (auto* refused = std::get_if<std::string>(&looked)) throw std::runtime_error(*refused);
        const HistoryFile& file = std::get<HistoryFile>(looked);
        sqlite::Database db(file.path(), sqlite::Database::Access::Read);
        sqlite3_busy_timeout(db.handle(), 5000);
        int version = 0;
        try {
            version = userVersion(db);
        } catch (const std::exception&) {
            // A reader of a WAL file maps its shared memory (-shm), which a full disk cannot give
            // pages to. With nothing in the WAL, the file itself holds every run kept, and is read
            // as one that nothing changes meanwhile: a run recorded during this look is not seen.
            const int failed = db.lastError() & 0xff;
            if ((failed != SQLITE_IOERR && failed != SQLITE_FULL && failed != SQLITE_CANTOPEN &&
                 failed != SQLITE_READONLY) ||
                !file.walEmpty())
                throw;
            db = sqlite::Database(file.path(), sqlite::Database::Access::Unchanged);
            version = userVersion(db);
        }
        if (version > kSchemaVersion) throw std::runtime_error(messages::kHistoryNewer + std::to_string(version) + ")");
        // An empty file, or one of an older version, is readied as a run would ready it: the
        // listing's queries are written for this version's schema alone.
        if (version != kSchemaVersion) return std::nullopt;
        checkOurs(db, version);
        return History(std::move(db));
    });
    if (!found) return found.error();
    if (!*found) return open(path);
    return std::move(**found);
}

Result<std::int64_t> History::record(const RunRecord& run, const RunContext& context) {
    return attempt<std::int64_t>([&] {
        const RunFigures& figures = run.figures;
        const std::vector<CoursePoint> none;
        Transaction writing(db_);
        sqlite::Statement insert = db_.prepare(
            "INSERT INTO runs (at_utc, host, version, source_path, destination_path, source_absolute, "
            "destination_absolute, source_key, destination_key, source_drive, destination_drive, outcome, bytes, "
            "shown_seconds, seconds, shown_bits_per_second, bits_per_second, last_phase_bits_per_second, "
            "slowest_second_bits_per_second, fastest_second_bits_per_second, stalled_seconds, copy_device, "
            "copy_inode, record_version, record, course, files, files_in_flight) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
            "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28)");
        insert.bind(1, context.atUtc.empty() ? nowUtc() : context.atUtc)
            .bind(2, context.host)
            .bind(3, context.version)
            .bind(4, context.sourcePath)
            .bind(5, context.destinationPath)
            // The paths as typed, and as they were from the run's folder, for a listing read elsewhere.
            .bind(6, absoluteFrom(context.sourcePath))
            .bind(7, absoluteFrom(context.destinationPath))
            .bind(8, endKey(run.sourceDrive))
            .bind(9, endKey(run.destinationDrive))
            .bind(10, run.sourceDrive ? driveText(*run.sourceDrive) : std::string())
            .bind(11, run.destinationDrive ? driveText(*run.destinationDrive) : std::string())
            .bind(12, std::int64_t(outcomeCode(run.outcome)))
            .bind(13, std::int64_t(figures.bytes));
        bindFigures(insert, 14, figures);
        // Where the finished copy is, for acting on it later; none where the run left no copy.
        if (run.measurement && run.measurement->copy.copied && run.measurement->copy.inode != 0)
            insert.bind(22, std::int64_t(run.measurement->copy.device))
                .bind(23, std::int64_t(run.measurement->copy.inode));
        insert.bind(24, std::int64_t(kRecordCodecVersion))
            .bind(25, encode(run))
            .bindBlob(26, packCourse(thinnedCourse(run.measurement ? run.measurement->course : none)));
        if (figures.tree) insert.bind(27, std::int64_t(figures.tree->files));
        if (const std::optional<unsigned> inFlight = run.inFlight()) insert.bind(28, std::int64_t(*inFlight));
        insert.step();
        const std::int64_t id = db_.lastInsertId();
        writing.commit();
        return id;
    });
}

Result<std::vector<EarlierRun>> History::sameDrives(const std::string& sourceKey, const std::string& destinationKey,
                                                    std::uint64_t bytes, std::optional<std::uint64_t> files,
                                                    unsigned filesInFlight) {
    return attempt<std::vector<EarlierRun>>([&] {
        std::vector<EarlierRun> runs;
        if (sourceKey.empty() || destinationKey.empty()) return runs;
        // Within ×2 of `amount` either way, the one rule for a size and a count.
        const auto from = [](std::uint64_t amount) { return std::int64_t((amount + 1) / 2); };
        const auto to = [](std::uint64_t amount) {
            return std::int64_t(std::min<std::uint64_t>(amount, std::uint64_t(kMostBytes)) * 2);
        };
        // Only what the index holds: a row whose rate or time does not hold is left out here, as
        // the listing shows it damaged.
        sqlite::Statement query = db_.prepare(files ? kSameTreesQuery : kSameDrivesQuery);
        query.bind(1, sourceKey)
            .bind(2, destinationKey)
            .bind(3, std::int64_t(outcomeCode(Outcome::Copied)))
            .bind(4, from(bytes))
            .bind(5, to(bytes))
            .bind(6, kMostBitsPerSecond)
            .bind(7, kMostTextBytes);
        if (files) query.bind(8, from(*files)).bind(9, to(*files)).bind(10, std::int64_t(filesInFlight));
        while (query.step())
            runs.push_back({.id = query.integer(0), .atUtc = query.text(1), .shownBitsPerSecond = query.real(2)});
        return runs;
    });
}

Result<std::vector<StoredRun>> History::last(unsigned limit, const std::vector<std::string>& keys) {
    return attempt<std::vector<StoredRun>>([&] {
        std::vector<StoredRun> runs;
        sqlite::Statement query = db_.prepare("SELECT " + selectedColumns() + " FROM runs ORDER BY id DESC" +
                                              (keys.empty() ? " LIMIT ?1" : ""));
        if (keys.empty()) query.bind(1, std::int64_t(limit));
        while (runs.size() < limit && query.step()) {
            StoredRun run = storedRun(query);
            if (keys.empty() || onOneOf(run.sourceKey, keys) || onOneOf(run.destinationKey, keys))
                runs.push_back(std::move(run));
        }
        return runs;
    });
}

Result<std::optional<StoredRun>> History::find(std::int64_t id) {
    return attempt<std::optional<StoredRun>>([&]() -> std::optional<StoredRun> {
        sqlite::Statement query = db_.prepare("SELECT " + selectedColumns() + " FROM runs WHERE id = ?1");
        query.bind(1, id);
        if (!query.step()) return std::nullopt;
        return storedRun(query);
    });
}

Result<Done> History::update(std::int64_t id, const RunRecord& after) {
    return attempt<Done>([&] {
        Transaction writing(db_);
        sqlite::Statement row = db_.prepare("SELECT " + selectedColumns() + " FROM runs WHERE id = ?1");
        row.bind(1, id);
        if (!row.step()) throw std::runtime_error(messages::kHistoryRunGone);
        StoredRun stored = storedRun(row);
        if (stored.damaged) throw std::runtime_error(messages::kHistoryDamaged + (": " + *stored.damaged));
        RunRecord joined = std::move(*stored.record);
        joinAfterCopy(joined, after);
        db_.prepare("UPDATE runs SET record = ?2, record_version = ?3, outcome = ?4 WHERE id = ?1")
            .bind(1, id)
            .bind(2, encode(joined))
            .bind(3, std::int64_t(kRecordCodecVersion))
            .bind(4, std::int64_t(outcomeCode(joined.outcome)))
            .step();
        writing.commit();
        return Done{};
    });
}

Result<int> History::forget(const std::vector<std::int64_t>& ids) {
    return attempt<int>([&] {
        Transaction deleting(db_);
        int deleted = 0;
        for (const std::int64_t id : ids) {
            db_.prepare("DELETE FROM runs WHERE id = ?1").bind(1, id).step();
            deleted += db_.changes();
        }
        deleting.commit();
        return deleted;
    });
}

Result<int> History::forgetAll() {
    return attempt<int>([&] {
        Transaction deleting(db_);
        db_.execute("DELETE FROM runs");
        const int deleted = db_.changes();
        deleting.commit();
        return deleted;
    });
}

Result<std::int64_t> History::changeCount() {
    return attempt<std::int64_t>([&] {
        sqlite::Statement version = db_.prepare("PRAGMA data_version");
        if (!version.step()) throw std::runtime_error(messages::kHistoryUnknownFailure);
        return version.integer(0);
    });
}

}  // namespace measure

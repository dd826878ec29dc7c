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
#include "measure/history/history_file.h"
#include "measure/run/record_json.h"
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
  source_key TEXT NOT NULL,
  destination_key TEXT NOT NULL,
  source_drive TEXT NOT NULL,
  destination_drive TEXT NOT NULL,
  bytes INTEGER NOT NULL,
  seconds REAL NOT NULL,
  bits_per_second REAL NOT NULL,
  sustained_bits_per_second REAL,
  outcome TEXT NOT NULL,
  course BLOB NOT NULL,
  record TEXT NOT NULL,
  copy_device INTEGER,
  copy_inode INTEGER
);
CREATE INDEX runs_by_drives ON runs (source_key, destination_key, id);
)";

// From each earlier version to the next, in order: the steps that bring its file up to date.
// Version 2: the copy's device and inode, so that it can be found again after its run (runs kept
// by version 1 have none, and their copies cannot be acted on).
constexpr const char* kMigrations[] = {
    /* 1 -> 2 */ "ALTER TABLE runs ADD COLUMN copy_device INTEGER; ALTER TABLE runs ADD COLUMN copy_inode INTEGER;",
};
static_assert(std::size(kMigrations) == History::kSchemaVersion - 1);

// What one row may hold. A row is read whole into memory, its record parsed: a row past these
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

// The columns as read, in storedRun's order, each big one only where it fits; column 17 says
// whether one did not. The comparison reads them whole too, so that a run is damaged or not
// alike wherever it is read.
std::string selectedColumns() {
    const auto capped = [](const std::string& column, std::int64_t most) {
        return "CASE WHEN length(" + column + ") <= " + std::to_string(most) + " THEN " + column + " END";
    };
    std::string columns = "id";
    std::string oversized = "0";
    for (const char* text : {"at_utc", "source_path", "destination_path", "source_key", "destination_key",
                             "source_drive", "destination_drive"}) {
        columns += ", " + capped(text, kMostTextBytes);
        oversized += std::string(" OR length(") + text + ") > " + std::to_string(kMostTextBytes);
    }
    columns += ", bytes, seconds, bits_per_second, sustained_bits_per_second, " + capped("outcome", kMostTextBytes);
    oversized += " OR length(outcome) > " + std::to_string(kMostTextBytes);
    columns += ", " + capped("record", kMostRecordBytes) + ", " + capped("course", kMostCourseBytes);
    oversized += " OR length(record) > " + std::to_string(kMostRecordBytes) + " OR length(course) > " +
                 std::to_string(kMostCourseBytes);
    return columns + ", copy_device, copy_inode, (" + oversized + ")";
}

std::optional<StoredRun::Copy> copyOf(const sqlite::Statement& row) {
    const auto device = row.optionalInteger(15), inode = row.optionalInteger(16);
    if (!device || !inode) return std::nullopt;
    return StoredRun::Copy{.device = dev_t(*device), .inode = ino_t(*inode)};
}

// The types each column must hold: SQLite keeps whatever it is given.
enum class Held { Integer, Real, Text, Blob, MaybeReal, MaybeInteger };
constexpr Held kHeld[] = {Held::Integer, Held::Text, Held::Text, Held::Text, Held::Text, Held::Text,
                          Held::Text,    Held::Text, Held::Integer, Held::Real, Held::Real, Held::MaybeReal,
                          Held::Text,    Held::Text, Held::Blob, Held::MaybeInteger, Held::MaybeInteger};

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

// The record's members that are numbers where they are given: a figure (none negative) or errno.
constexpr const char* kRecordFigures[] = {"/seconds", "/bits_per_second", "/bytes",
                                          "/read_alone/seconds", "/read_alone/bits_per_second",
                                          "/write_alone/seconds", "/write_alone/bits_per_second",
                                          "/verify/seconds", "/verify/bits_per_second", "/verify/first_difference"};
constexpr const char* kRecordErrnos[] = {"/error_detail/errno", "/read_alone/error_detail/errno",
                                         "/write_alone/error_detail/errno"};

// Why a stored record is not one this program wrote; none where it is.
std::optional<std::string> recordDamage(const nlohmann::json& record) {
    if (!record.is_object()) return messages::damage::kRecord;
    const auto at = [&](const char* pointer) -> const nlohmann::json* {
        const nlohmann::json::json_pointer where(pointer);
        return record.contains(where) ? &record.at(where) : nullptr;
    };
    for (const char* pointer : kRecordFigures)
        if (const nlohmann::json* value = at(pointer); value && !value->is_null() &&
                                                       (!value->is_number() || !within(value->get<double>(), double(kMostBytes))))
            return messages::damage::kRecordNumber;
    for (const char* pointer : kRecordErrnos)
        if (const nlohmann::json* value = at(pointer); value && !value->is_null() &&
                                                       (!value->is_number_integer() || value->get<double>() < 0 ||
                                                        value->get<double>() > 4095))
            return messages::damage::kRecordNumber;
    return std::nullopt;
}

// What one row holds, checked: a row that cannot be a run this program kept is given back as
// damaged, with what of it can be shown (its number, time, paths and drives).
StoredRun storedRun(const sqlite::Statement& row) {
    const auto text = [&](int column) { return row.type(column) == SQLITE_TEXT ? row.text(column) : std::string(); };
    StoredRun run;
    run.id = row.integer(0);
    run.atUtc = text(1);
    run.sourcePath = text(2);
    run.destinationPath = text(3);
    run.sourceKey = text(4);
    run.destinationKey = text(5);
    run.sourceDrive = text(6);
    run.destinationDrive = text(7);
    const auto damaged = [&](const char* why) {
        run.damaged = why;
        return run;
    };
    if (row.integer(17) != 0) return damaged(messages::damage::kTooLarge);
    for (int column = 0; column < int(std::size(kHeld)); ++column)
        if (!holds(row, column, kHeld[column])) return damaged(messages::damage::kColumnType);
    const std::int64_t bytes = row.integer(8);
    if (bytes < 0 || bytes > kMostBytes) return damaged(messages::damage::kBytes);
    const double seconds = row.real(9), rate = row.real(10);
    const std::optional<double> sustained = row.optionalReal(11);
    if (!within(seconds, kMostSeconds) || !within(rate, kMostBitsPerSecond) ||
        (sustained && !within(*sustained, kMostBitsPerSecond)))
        return damaged(messages::damage::kFigures);
    StoredRun checked = run;
    checked.bytes = std::uint64_t(bytes);
    checked.seconds = seconds;
    checked.bitsPerSecond = rate;
    checked.sustainedBitsPerSecond = sustained;
    checked.outcome = row.text(12);
    checked.copy = copyOf(row);
    const nlohmann::json record = nlohmann::json::parse(row.text(13), nullptr, false);
    if (const auto why = recordDamage(record)) {
        run.damaged = *why;
        return run;
    }
    auto course = unpackCourse(row.blob(14));
    if (!course) return damaged(messages::damage::kCourse);
    checked.record = row.text(13);
    checked.course = std::move(*course);
    const nlohmann::json::json_pointer source("/absolute_paths/source"), destination("/absolute_paths/destination");
    if (record.contains(source) && record.at(source).is_string()) checked.sourceAbsolute = record.at(source).get<std::string>();
    if (record.contains(destination) && record.at(destination).is_string())
        checked.destinationAbsolute = record.at(destination).get<std::string>();
    return checked;
}

// A path as it was from the working folder: joined to it where relative, no link resolved.
std::string absoluteFrom(const std::string& path) {
    if (path.empty()) return path;
    std::error_code failed;
    const std::filesystem::path joined = std::filesystem::absolute(path, failed);
    return failed ? path : joined.string();
}

std::string storedText(const nlohmann::ordered_json& record) {
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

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
    explicit Transaction(sqlite::Database& db) : db_(db) { db_.execute("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        db_.execute("COMMIT");
        done_ = true;
    }

private:
    sqlite::Database& db_;
    bool done_ = false;
};

int userVersion(sqlite::Database& db) {
    sqlite::Statement version = db.prepare("PRAGMA user_version");
    return version.step() ? int(version.integer(0)) : 0;
}

// The columns of the runs table in each version, in order.
const std::vector<std::string> kFirstColumns = {
    "id", "at_utc", "host", "version", "source_path", "destination_path", "source_key", "destination_key",
    "source_drive", "destination_drive", "bytes", "seconds", "bits_per_second", "sustained_bits_per_second",
    "outcome", "course", "record"};

std::vector<std::string> columnsOf(int version) {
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

// Makes the schema in a fresh file, or checks that the file's is one this program knows.
// Nothing is written before the version and the tables are known: a file of a newer version, or
// of another program, stays exactly as it was.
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
        } else {
            checkOurs(db, version);
            for (int from = version; from < History::kSchemaVersion; ++from) db.execute(kMigrations[from - 1]);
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

std::vector<std::string> fingerprintsOf(const std::string& key) {
    std::vector<std::string> parts;
    for (std::size_t from = 0; from <= key.size();) {
        const std::size_t to = std::min(key.find('+', from), key.size());
        if (to > from) parts.push_back(key.substr(from, to - from));
        from = to + 1;
    }
    return parts;
}

// An end on one of `keys`: the same key, or a disk in common.
bool onOneOf(const std::string& endKey, const std::vector<std::string>& keys) {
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
        for (const Disk& disk : end->disks) disks.insert(disk.fingerprint.empty() ? "name:" + disk.name : disk.fingerprint);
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
    if (!run.copy || run.outcome != describe(Outcome::Copied)) return std::nullopt;
    const nlohmann::json stored = nlohmann::json::parse(run.record, nullptr, false);
    const double seconds = stored.is_object() && stored.value("seconds", nlohmann::json()).is_number()
                               ? stored["seconds"].get<double>()
                               : run.seconds;
    // A run stored before the stamp was kept has none: its copy is known by device, inode and
    // size alone. One whose stamp cannot be read is not acted on.
    std::optional<CopyStamp> stamp;
    const nlohmann::json* copy = stored.is_object() && stored.contains("copy") ? &stored["copy"] : nullptr;
    if (copy && copy->is_object() && copy->contains("stamp")) {
        stamp = stampFromJson((*copy)["stamp"]);
        if (!stamp) return std::nullopt;
    }
    return KeptCopy{.paths = {run.sourcePath, run.destinationPath},
                    .bytes = run.bytes,
                    .device = run.copy->device,
                    .inode = run.copy->inode,
                    .stamp = stamp,
                    .copyElapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::duration<double>(seconds))};
}

// SQLite opens the walked path, which has no link left in it, so that SQLITE_OPEN_NOFOLLOW
// holds. A path through the held folder (/proc/self/fd/N/history.sqlite3) would gain nothing:
// SQLite reads that link back to the folder's path and opens the file and its side files by
// that name all the same, and NOFOLLOW refuses it for the link it is.
std::variant<History, std::string> History::open(const std::string& path) {
    auto prepared = prepareHistoryFile(path);
    if (auto* refused = std::get_if<std::string>(&prepared)) return std::move(*refused);
    HistoryFile& file = std::get<HistoryFile>(prepared);
    try {
        sqlite::Database db(file.path());
        sqlite3_busy_timeout(db.handle(), 5000);
        readySchema(db);
        file.keep();
        return History(std::move(db));
    } catch (const std::exception& failure) {
        return std::string(failure.what());  // an empty file made here goes with `prepared`
    }
}

std::variant<History, std::string> History::openForReading(const std::string& path) {
    auto found = findHistoryFile(path);
    if (auto* refused = std::get_if<std::string>(&found)) return std::move(*refused);
    const HistoryFile& file = std::get<HistoryFile>(found);
    try {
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
        if (version != kSchemaVersion) return open(path);
        return History(std::move(db));
    } catch (const std::exception& failure) {
        return std::string(failure.what());
    }
}

std::variant<std::int64_t, std::string> History::record(const RunRecord& run, const RunContext& context) {
    try {
        nlohmann::ordered_json stored = recordJson(run);
        stored.erase("samples");  // kept apart, thinned and packed
        // With the copy's device and inode in their columns: what tells the copy from a later file
        // that gets the same numbers.
        if (run.measurement && run.measurement->copy.copied && run.measurement->copy.stamp && stored["copy"].is_object())
            stored["copy"]["stamp"] = stampJson(*run.measurement->copy.stamp);
        // The paths are kept as typed, and as they were from the run's folder, for a listing
        // read elsewhere; in the record, so that the table's columns stay as they are.
        stored["absolute_paths"] = {{"source", absoluteFrom(context.sourcePath)},
                                    {"destination", absoluteFrom(context.destinationPath)}};
        const std::vector<Phase>& phases = run.analysis.phases;
        const std::optional<double> sustained =
            !phases.empty() ? std::optional(phases.back().bitsPerSecond)
                            : run.outcome == Outcome::Copied ? std::optional(run.elapsedBitsPerSecond()) : std::nullopt;
        const std::vector<CoursePoint> none;
        Transaction writing(db_);
        sqlite::Statement insert = db_.prepare(
            "INSERT INTO runs (at_utc, host, version, source_path, destination_path, source_key, destination_key, "
            "source_drive, destination_drive, bytes, seconds, bits_per_second, sustained_bits_per_second, outcome, "
            "course, record, copy_device, copy_inode) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
            "?14, ?15, ?16, ?17, ?18)");
        insert.bind(1, context.atUtc.empty() ? nowUtc() : context.atUtc)
            .bind(2, context.host)
            .bind(3, context.version)
            .bind(4, context.sourcePath)
            .bind(5, context.destinationPath)
            .bind(6, endKey(run.sourceDrive))
            .bind(7, endKey(run.destinationDrive))
            .bind(8, run.sourceDrive ? driveText(*run.sourceDrive) : std::string())
            .bind(9, run.destinationDrive ? driveText(*run.destinationDrive) : std::string())
            .bind(10, std::int64_t(run.measurement ? run.measurement->copy.bytes : 0))
            .bind(11, run.elapsedSeconds())
            .bind(12, run.elapsedBitsPerSecond())
            .bind(13, sustained)
            .bind(14, std::string(describe(run.outcome)))
            .bindBlob(15, packCourse(thinnedCourse(run.measurement ? run.measurement->course : none)))
            .bind(16, storedText(stored));
        // Where the finished copy is, for acting on it later; none where the run left no copy.
        if (run.measurement && run.measurement->copy.copied && run.measurement->copy.inode != 0) {
            insert.bind(17, std::int64_t(run.measurement->copy.device)).bind(18, std::int64_t(run.measurement->copy.inode));
        }
        insert.step();
        const std::int64_t id = db_.lastInsertId();
        writing.commit();
        return id;
    } catch (const std::exception& failure) {
        return std::string(failure.what());
    }
}

std::vector<StoredRun> History::sameDrives(const std::string& sourceKey, const std::string& destinationKey,
                                           std::uint64_t bytes) {
    std::vector<StoredRun> runs;
    if (sourceKey.empty() || destinationKey.empty()) return runs;
    sqlite::Statement query = db_.prepare("SELECT " + selectedColumns() +
                                          " FROM runs WHERE source_key = ?1 AND destination_key = ?2 AND outcome = "
                                          "'copied' AND bytes * 2 >= ?3 AND bytes <= ?3 * 2 ORDER BY id DESC");
    query.bind(1, sourceKey).bind(2, destinationKey).bind(3, std::int64_t(bytes));
    while (query.step())
        if (StoredRun run = storedRun(query); !run.damaged) runs.push_back(std::move(run));
    return runs;
}

std::vector<StoredRun> History::last(unsigned limit, const std::vector<std::string>& keys) {
    std::vector<StoredRun> runs;
    sqlite::Statement query = db_.prepare("SELECT " + selectedColumns() + " FROM runs ORDER BY id DESC" +
                                          (keys.empty() ? " LIMIT ?1" : ""));
    if (keys.empty()) query.bind(1, std::int64_t(limit));
    while (runs.size() < limit && query.step()) {
        StoredRun run = storedRun(query);
        if (keys.empty() || onOneOf(run.sourceKey, keys) || onOneOf(run.destinationKey, keys)) runs.push_back(std::move(run));
    }
    return runs;
}

std::optional<StoredRun> History::find(std::int64_t id) {
    sqlite::Statement query = db_.prepare("SELECT " + selectedColumns() + " FROM runs WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return storedRun(query);
}

std::optional<std::string> History::update(std::int64_t id, const RunRecord& after) {
    try {
        Transaction writing(db_);
        sqlite::Statement row = db_.prepare("SELECT record FROM runs WHERE id = ?1");
        row.bind(1, id);
        if (!row.step()) return std::string(messages::kHistoryRunGone);
        nlohmann::ordered_json stored = nlohmann::ordered_json::parse(row.text(0), nullptr, false);
        if (!stored.is_object()) stored = nlohmann::ordered_json::object();
        joinAfterCopy(stored, after);
        sqlite::Statement update = db_.prepare(
            "UPDATE runs SET record = ?2, outcome = coalesce(?3, outcome) WHERE id = ?1");
        update.bind(1, id).bind(2, storedText(stored));
        if (stored.contains("outcome") && stored["outcome"].is_string()) update.bind(3, stored["outcome"].get<std::string>());
        update.step();
        writing.commit();
        return std::nullopt;
    } catch (const std::exception& failure) {
        return std::string(failure.what());
    }
}

int History::forget(const std::vector<std::int64_t>& ids) {
    Transaction deleting(db_);
    int deleted = 0;
    for (const std::int64_t id : ids) {
        db_.prepare("DELETE FROM runs WHERE id = ?1").bind(1, id).step();
        deleted += db_.changes();
    }
    deleting.commit();
    return deleted;
}

int History::forgetAll() {
    Transaction deleting(db_);
    db_.execute("DELETE FROM runs");
    const int deleted = db_.changes();
    deleting.commit();
    return deleted;
}

}  // namespace measure

#include "measure/history/history.h"

#include <algorithm>
#include <chrono>
#include <ctime>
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

constexpr const char* kColumns =
    "id, at_utc, source_path, destination_path, source_key, destination_key, source_drive, destination_drive, "
    "bytes, seconds, bits_per_second, sustained_bits_per_second, outcome, record, course, copy_device, copy_inode";
// Without the record and the course: for the comparison, which may read every earlier run.
constexpr const char* kFigureColumns =
    "id, at_utc, source_path, destination_path, source_key, destination_key, source_drive, destination_drive, "
    "bytes, seconds, bits_per_second, sustained_bits_per_second, outcome, '', x'', copy_device, copy_inode";

std::optional<StoredRun::Copy> copyOf(const sqlite::Statement& row) {
    const auto device = row.optionalInteger(15), inode = row.optionalInteger(16);
    if (!device || !inode) return std::nullopt;
    return StoredRun::Copy{.device = dev_t(*device), .inode = ino_t(*inode)};
}

StoredRun storedRun(const sqlite::Statement& row) {
    return {.id = row.integer(0),
            .atUtc = row.text(1),
            .sourcePath = row.text(2),
            .destinationPath = row.text(3),
            .sourceKey = row.text(4),
            .destinationKey = row.text(5),
            .sourceDrive = row.text(6),
            .destinationDrive = row.text(7),
            .bytes = std::uint64_t(row.integer(8)),
            .seconds = row.real(9),
            .bitsPerSecond = row.real(10),
            .sustainedBitsPerSecond = row.optionalReal(11),
            .outcome = row.text(12),
            .record = row.text(13),
            .course = unpackCourse(row.blob(14)),
            .copy = copyOf(row)};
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

// Makes the schema in a fresh file, or checks that the file's is one this program knows.
// Nothing is written before the version is known: a file of a newer version, or of another
// program, stays exactly as it was.
void readySchema(sqlite::Database& db) {
    if (const int version = userVersion(db); version > History::kSchemaVersion)
        throw std::runtime_error(messages::kHistoryNewer + std::to_string(version) + ")");
    if (userVersion(db) != History::kSchemaVersion) {
        Transaction making(db);
        const int version = userVersion(db);  // another run may have made or migrated it meanwhile
        if (version == 0) {
            sqlite::Statement tables = db.prepare("SELECT count(*) FROM sqlite_master");
            if (tables.step() && tables.integer(0) != 0) throw std::runtime_error(messages::kHistoryNotOurs);
            db.execute(kSchema);
        } else {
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
    sqlite::Statement query = db_.prepare(std::string("SELECT ") + kFigureColumns +
                                          " FROM runs WHERE source_key = ?1 AND destination_key = ?2 AND outcome = "
                                          "'copied' AND bytes * 2 >= ?3 AND bytes <= ?3 * 2 ORDER BY id DESC");
    query.bind(1, sourceKey).bind(2, destinationKey).bind(3, std::int64_t(bytes));
    while (query.step()) runs.push_back(storedRun(query));
    return runs;
}

std::vector<StoredRun> History::last(unsigned limit, const std::vector<std::string>& keys) {
    std::vector<StoredRun> runs;
    sqlite::Statement query = db_.prepare(std::string("SELECT ") + kColumns + " FROM runs ORDER BY id DESC" +
                                          (keys.empty() ? " LIMIT ?1" : ""));
    if (keys.empty()) query.bind(1, std::int64_t(limit));
    while (runs.size() < limit && query.step()) {
        StoredRun run = storedRun(query);
        if (keys.empty() || onOneOf(run.sourceKey, keys) || onOneOf(run.destinationKey, keys)) runs.push_back(std::move(run));
    }
    return runs;
}

std::optional<StoredRun> History::find(std::int64_t id) {
    sqlite::Statement query = db_.prepare(std::string("SELECT ") + kColumns + " FROM runs WHERE id = ?1");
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

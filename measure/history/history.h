#pragma once
// Every run that began copying, kept in one SQLite file: what its record holds, keyed on the
// drives behind both ends, so that a copy can be compared with the earlier ones on the same
// drives. A history that cannot be opened or written never touches the measurement, nor the
// file: nothing is deleted, recreated or repaired over the user's data.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "measure/history/sqlite_db.h"
#include "measure/run/after_copy.h"
#include "measure/run/run_record.h"

namespace measure {

// What names an end's drive across runs: the set of its disks' fingerprints; for an end without
// a disk, what names it (the network share, the FUSE program, memory); empty where nothing does.
std::string endKey(const std::optional<DriveEnd>& end);

// One stored run, as the comparison and the listing read it.
struct StoredRun {
    std::int64_t id = 0;
    // Why the row holds no run this program kept (messages::damage): its figures are then
    // zero and its course empty; it is listed as damaged and never compared with.
    std::optional<std::string> damaged{};
    std::string atUtc{};  // "2026-12-21T05:20:00Z"
    std::string sourcePath, destinationPath;  // as typed
    // As they were from the run's working folder, from the record; empty for the runs kept
    // before the record held them.
    std::string sourceAbsolute{}, destinationAbsolute{};
    std::string sourceKey, destinationKey;
    std::string sourceDrive, destinationDrive;  // the drive lines' texts
    std::uint64_t bytes = 0;
    double seconds = 0, bitsPerSecond = 0;
    std::optional<double> sustainedBitsPerSecond;  // of the last phase, or the copy's own
    std::string outcome;                           // as the JSON says it: "copied", "copy failed", ...
    std::string record;                            // the run record's JSON, its course apart
    std::vector<CoursePoint> course;
    // The finished copy, as its device and inode; none for a run that left none, or one kept by
    // the first version of the history. Its stamp is in the record's "copy".
    struct Copy {
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::optional<Copy> copy{};
};

// The copy a stored run left, to act on again: none where the history does not know it.
std::optional<KeptCopy> keptCopyOf(const StoredRun& run);

// Who made a run, beside its record.
struct RunContext {
    std::string host{}, version{}, sourcePath{}, destinationPath{};
    std::string atUtc{};  // empty: now
};

class History {
public:
    static constexpr int kSchemaVersion = 2;

    // Opens the history at `path`, making it where missing: the history, or why it cannot be.
    static std::variant<History, std::string> open(const std::string& path);
    // Opens the history at `path` to read it only: nothing made, migrated or written, so that it
    // lists on a full disk too. An empty file, or one of an older version, is opened as `open`
    // opens it.
    static std::variant<History, std::string> openForReading(const std::string& path);

    // In one transaction: the run's id, or why it could not be recorded.
    std::variant<std::int64_t, std::string> record(const RunRecord& run, const RunContext& context);
    // The copies that succeeded on the same pair of ends, of a size within ×2 of `bytes`, newest
    // first; none where either end has no key.
    std::vector<StoredRun> sameDrives(const std::string& sourceKey, const std::string& destinationKey,
                                      std::uint64_t bytes);
    // The last `limit` runs, newest first; with keys, only those with an end on one of them.
    std::vector<StoredRun> last(unsigned limit, const std::vector<std::string>& keys = {});
    // One run with its record and its course; none where it is no longer kept.
    std::optional<StoredRun> find(std::int64_t id);
    // What an action after the copy found (measure/run/after_copy.h), joined to run `id`'s
    // stored record, in one transaction; why it could not be, where it could not.
    std::optional<std::string> update(std::int64_t id, const RunRecord& after);
    // How many runs were deleted.
    int forget(const std::vector<std::int64_t>& ids);
    int forgetAll();

private:
    explicit History(sqlite::Database db) : db_(std::move(db)) {}
    sqlite::Database db_;
};

}  // namespace measure

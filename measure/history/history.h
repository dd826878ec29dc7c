#pragma once
// Every run that began copying, kept in one SQLite file: its figures in columns of their own, its
// record in the codec's form (record_codec.h), keyed on the drives behind both ends, so that a
// copy can be compared with the earlier ones on the same drives. A history that cannot be opened or written never
// touches the measurement, nor the file: nothing is deleted, recreated or repaired over the user's data.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/history/history_result.h"
#include "measure/history/sqlite_db.h"
#include "measure/run/after_copy.h"
#include "measure/run/run_figures.h"
#include "measure/run/run_record.h"

namespace measure {

// What names an end's drive across runs: the set of its disks' fingerprints; for an end without
// a disk, what names it (the network share, the FUSE program, memory); empty where nothing does.
std::string endKey(const std::optional<DriveEnd>& end);

// One stored run, as the listing and the comparison read it: its figures from their columns,
// the record decoded where a whole run is asked for.
struct StoredRun {
    std::int64_t id = 0;
    // Why the row holds no run this program kept (messages::damage): its figures are then
    // zero and its course empty; it is listed as damaged and never compared with.
    std::optional<std::string> damaged{};
    std::string atUtc{};                          // "2026-12-21T05:20:00Z"
    std::string sourcePath{}, destinationPath{};  // as typed
    // As they were from the run's working folder; empty for the runs kept before the history
    // held them.
    std::string sourceAbsolute{}, destinationAbsolute{};
    std::string sourceKey{}, destinationKey{};
    std::string sourceDrive{}, destinationDrive{};  // the drive lines' texts
    Outcome outcome = Outcome::Copied;
    RunFigures figures{};  // as the run showed them
    // The finished copy, as its device and inode; none for a run that left none, or one kept by
    // the first version of the history. Its stamp is in the record's measurement.
    struct Copy {
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::optional<Copy> copy{};
    // From `last` and `find`: the run's record as it was kept, its course apart in `course`;
    // none for a damaged row.
    std::optional<RunRecord> record{};
    std::vector<CoursePoint> course{};
};

// An earlier copy as the comparison reads it: its number, its time and the rate it printed.
struct EarlierRun {
    std::int64_t id = 0;
    std::string atUtc{};
    double shownBitsPerSecond = 0;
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
    static constexpr int kSchemaVersion = 5;

    // Opens the history at `path`, making it where missing, migrating one of an earlier version.
    static Result<History> open(const std::string& path);
    // Opens the history at `path` to read it only: nothing made, migrated or written, so that it
    // lists on a full disk too. An empty file, or one of an older version, is opened as `open`
    // opens it.
    static Result<History> openForReading(const std::string& path);

    // In one transaction: the run's id.
    Result<std::int64_t> record(const RunRecord& run, const RunContext& context);
    // The copies that succeeded between the same drives, the same key at both ends, of a size
    // within ×2 of `bytes`, newest first, with their number, time and shown rate alone (read
    // through an index that holds them all); none where either end has no key. A row whose
    // size, rate or time does not hold is left out. Without `files`, a file's copies alone; with
    // it, a folder's alone whose file count is within ×2 of it and whose files went as many at once
    // as `filesInFlight`: many small files go slower than one of their bytes, and one at a time
    // slower than several in flight, so a tree is compared only with like trees copied alike.
    Result<std::vector<EarlierRun>> sameDrives(const std::string& sourceKey, const std::string& destinationKey,
                                               std::uint64_t bytes, std::optional<std::uint64_t> files = std::nullopt,
                                               unsigned filesInFlight = kDefaultInFlight);
    // The last `limit` runs, newest first; with keys, only those with a disk in common with one
    // of them at either end (a drive under a folder the user names: a run with one of its disks).
    Result<std::vector<StoredRun>> last(unsigned limit, const std::vector<std::string>& keys = {});
    // One run with its record and its course; none where it is no longer kept.
    Result<std::optional<StoredRun>> find(std::int64_t id);
    // What an action after the copy found (measure/run/after_copy.h), joined to run `id`'s
    // stored record, in one transaction.
    Result<Done> update(std::int64_t id, const RunRecord& after);
    // How many runs were deleted.
    Result<int> forget(const std::vector<std::int64_t>& ids);
    Result<int> forgetAll();
    // A number that changes whenever another connection (another program's run, or the same
    // program's other History) commits a change to the file: a listing that was read at one
    // number is still the file's while it stays. Cheap enough to ask every second.
    Result<std::int64_t> changeCount();

    // What sameDrives asks of a file's run: ?1 and ?2 the keys, ?3 the outcome's code, ?4 to ?5
    // the sizes, ?6 the highest rate and ?7 the longest time's text that can hold. Every column
    // it reads is in the index runs_by_drives, so that it never reads the table's rows.
    static constexpr const char* kSameDrivesQuery =
        "SELECT id, at_utc, shown_bits_per_second FROM runs WHERE source_key = ?1 AND destination_key = ?2 AND "
        "outcome = ?3 AND files_in_flight IS NULL AND files IS NULL AND bytes BETWEEN ?4 AND ?5 AND typeof(bytes) = "
        "'integer' AND "
        "typeof(shown_bits_per_second) IN ('real', 'integer') AND shown_bits_per_second BETWEEN 0 AND ?6 AND "
        "typeof(at_utc) = 'text' AND length(at_utc) <= ?7 ORDER BY id DESC";
    // The same of a folder's run, ?8 to ?9 the file counts, ?10 the files in flight.
    static constexpr const char* kSameTreesQuery =
        "SELECT id, at_utc, shown_bits_per_second FROM runs WHERE source_key = ?1 AND destination_key = ?2 AND "
        "outcome = ?3 AND files_in_flight = ?10 AND files BETWEEN ?8 AND ?9 AND typeof(files) = 'integer' AND bytes "
        "BETWEEN ?4 AND ?5 AND "
        "typeof(bytes) = 'integer' AND typeof(shown_bits_per_second) IN ('real', 'integer') AND "
        "shown_bits_per_second BETWEEN 0 AND ?6 AND typeof(at_utc) = 'text' AND length(at_utc) <= ?7 ORDER BY id DESC";

private:
    explicit History(sqlite::Database db) : db_(std::move(db)) {}
    sqlite::Database db_;
};

}  // namespace measure

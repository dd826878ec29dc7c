#pragma once
// What one run did, as a value: how it ended, what failed, what the copy moved in what time, its
// course and what that says, each side alone, the read-back, the notes and both ends' file
// systems. The core returns it; the front ends only show it, and everything they show of a run
// comes from it (measure/report/record_texts.h, measure/report/record_json.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "measure/copy/destination.h"
#include "measure/copy/discarded_copy.h"
#include "measure/copy/discarded_tree.h"
#include "measure/copy/read_back.h"
#include "measure/copy/source.h"
#include "measure/copy/tree_counts.h"
#include "measure/course/phases.h"
#include "measure/drive/drive_end.h"
#include "measure/run/files_in_flight.h"
#include "measure/run/free_space.h"
#include "measure/run/limiting_side.h"
#include "measure/run/measurement.h"
#include "measure/run/run_figures.h"
#include "measure/run/run_notes.h"

namespace measure {

// How a run ended; the code each is written out as is in measure/report/outcome_codes.h.
enum class Outcome {
    Copied,         // copied and measured
    SourceMissing,  // "転送元ファイルが存在しません"
    SameFile,       // "転送元と転送先のファイルが同一です"
    Declined,       // the overwrite question was not answered Yes
    DeleteFailed,   // "転送先ファイルの削除に失敗しました"
    CopyFailed,     // "ファイルのコピーに失敗しました" (also for a device, FIFO or socket at the name)
    ZeroTime,       // copied, but too fast for the clock: "処理時間が0秒でした"
    Stopped,        // asked to stop during the copy: nothing shown, nothing left behind
    Mismatch,       // copied, but read back it differs from the source (the command line's --verify)
};

// What failed, for a run whose copy failed: the step and its errno.
struct Failure {
    CopyStep step = CopyStep::None;
    int error = 0;
    std::string path{};                    // of a folder: the entry it failed at, relative to the folder
    std::optional<SpaceShortage> space{};  // of FreeSpace: what the copy needs and what is free
};

// The two ends of a run, opened from the paths: the source held open, the destination's folder
// held. A front end that repeats the run hands them to every later run, so that nothing renamed,
// swapped or linked in either path between the runs changes what is read, written or deleted.
struct TransferEnds {
    std::shared_ptr<const Source> source{};
    std::shared_ptr<const Destination> destination{};
};

struct RunRecord {
    Outcome outcome = Outcome::Copied;
    Failure failure{};              // for Outcome::CopyFailed
    std::uint64_t sourceBytes = 0;  // the held source's size as the run looked it up before the copy
    // Of a folder as the source: what the walk before the copy counted (its bytes are sourceBytes).
    std::optional<TreeCounts> sourceTree{};
    // Of a folder's run that reached its copy: how many files were in flight at once, and why.
    std::optional<FilesInFlight> filesInFlight{};
    std::optional<Measurement> measurement{};  // the copy, once the run reached it
    CourseAnalysis analysis{};                 // of the copy's course: its phases, stalls, slowest and fastest second
    std::optional<SidesAlone> sides{};         // each side alone, where asked for and reached
    std::optional<LimitingSide> limitedBy{};   // which side limits the copy, where the figures say
    std::optional<ReadBack> verified{};        // the copy read back, where asked for
    std::vector<RunNote> notes{};              // what may flatter the number, said with the results
    // Deleting the destination took the source's last name: the two paths named one file (through
    // a FUSE or network mount of the same folder), and the copy now holds its only data.
    bool sameFileNamedTwice = false;
    std::optional<std::string> sourceFileSystem{}, destinationFileSystem{};
    // The drive behind each end, looked up after the clock stopped; for a run that reached its
    // measurement.
    std::optional<DriveEnd> sourceDrive{}, destinationDrive{};
    // Its figures, worked out by figuresOf once the run has ended; what every text, the JSON, the
    // metrics and the history say of the run.
    RunFigures figures{};
    TransferEnds ends{};  // what was opened, for the next run of a repeated measurement
    // The copy was never named (--discard): nothing of it is left once it is let go.
    bool discarded = false;
    // Such a copy once complete, held open for its read-back; the front end lets it go by
    // resetting this in every copy of the record.
    std::shared_ptr<const DiscardedCopy> discardedCopy{};
    // The same for a folder's copy.
    std::shared_ptr<const DiscardedTree> discardedTree{};
    // A step that did not answer a stop in time (its file system stopped answering: a frozen
    // FUSE or sshfs server, a hard NFS mount) and was left waiting where it is: nothing of it is
    // known, and what it made may remain under its hidden name until it ends by itself.
    bool leftWaiting = false;

    // Lets go of a discarded copy of either kind: nothing of it is left once every copy of the
    // record has.
    void letGoOfDiscarded() {
        discardedCopy.reset();
        discardedTree.reset();
    }

    // The bytes the results are of: what the copy moved, once it completed; else the size looked up.
    std::uint64_t bytes() const;
    // A folder was copied, or was to be.
    bool ofTree() const { return sourceTree.has_value(); }
    // What the folder's copy made, once complete; else what the walk counted; none for a file.
    std::optional<TreeCounts> tree() const;
    // Of a folder, how many of its files were in flight at once (filesInFlight), the program's
    // default where the record does not say; none for a file. What the history compares by.
    std::optional<unsigned> inFlight() const;
    // The rate as the results show it (figures.shownBitsPerSecond).
    std::optional<double> bitsPerSecond() const { return figures.shownBitsPerSecond; }
    // The copy's time at the steady clock's full resolution; 0 without a copy.
    double elapsedSeconds() const;
    // The rate at that resolution (figures.bitsPerSecond); 0 without one.
    double elapsedBitsPerSecond() const { return figures.bitsPerSecond.value_or(0); }
};

// The file systems the run's ends lie on, from the descriptors it holds; for a source the run did
// not get to open, from its path.
void putFileSystems(RunRecord& record, const std::string& sourcePath);

}  // namespace measure

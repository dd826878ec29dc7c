#pragma once
// A copy that a run left at its name, acted on after the run: read back and compared with the
// source, or each side measured alone beside it. The copy is known by its device and inode, its
// size and the stamp it had once complete (measure/copy/copy_stamp.h), so that a file put at the
// name since is never taken for it, not even one that got the same numbers. Each action is a job
// for the measurement task (measure/run/measure_task.h): it returns a record that holds only what
// the action found, which joinAfterCopy adds to the run's own record (and History::update to the
// stored one).
#include <chrono>
#include <cstdint>
#include <optional>

#include <sys/types.h>

#include "measure/copy/copy_stamp.h"
#include "measure/run/measurement.h"
#include "measure/run/run_record.h"
#include "measure/run/transfer_run.h"
#include "measure/system/file_system.h"

namespace measure {

struct KeptCopy {
    TransferPaths paths;
    std::uint64_t bytes = 0;  // what the copy moved, which a read-back compares
    dev_t device = 0;
    ino_t inode = 0;
    // None for a run stored before the history kept it: such a copy is known by its device,
    // inode and size alone.
    std::optional<CopyStamp> stamp{};
    std::chrono::nanoseconds copyElapsed{};  // the copy's time, for the verdict against each side alone
    // A folder's copy: known by its top folder, read back file by file; each side alone beside it
    // with as many files in flight as it had.
    bool tree = false;
    std::optional<FilesInFlight> filesInFlight{};
};

// The copy of a run that copied; none for a run that left no copy.
std::optional<KeptCopy> keptCopyOf(const RunRecord& record, const TransferPaths& paths);

enum class KeptCopyState {
    There,       // the copy is at its name, and the source can be read
    SourceGone,  // nothing readable at the source's path
    CopyGone,    // nothing at the destination's name, or its folder is gone
    Replaced,    // another file at the destination's name, or the copy changed since
};

// The copy's ends: those held by its run where given (the last run's), else opened again from
// the paths; and whether the copy is still the file at the destination's name.
struct KeptCopyEnds {
    KeptCopyState state = KeptCopyState::CopyGone;
    TransferEnds ends{};
};
KeptCopyEnds openKeptCopy(const KeptCopy& copy, FileSystem& files, const TransferEnds& held = {});
// Why an action on the copy cannot be done, as the user reads it; empty for There.
const char* keptCopyRefusal(KeptCopyState state);

// The copy read back from its drive and compared with the source, exactly as a run's check:
// the record's `verified` (stopped where asked to stop). Its ends must be There; a file that is
// no longer the copy by the time it is opened is not read (ESTALE).
RunRecord verifyKeptCopy(const KeptCopy& copy, const TransferEnds& ends, MeasureRunner& runner);
// Reading the source alone and writing alone into the destination's folder, timed as a run's
// sides are, then which side limits the copy: the record's `sides` (marked as measured after the
// copy) and `limitedBy`; a stop during either ends it as Stopped with neither.
RunRecord measureSidesAfterCopy(FileSystem& files, Clock& clock, const KeptCopy& copy, const TransferEnds& ends,
                                MeasureRunner& runner);

// What an action found, added to the run's record: the read-back, or each side alone and the
// verdict. An action that was stopped adds nothing but a read-back that says so.
void joinAfterCopy(RunRecord& into, const RunRecord& after);

}  // namespace measure

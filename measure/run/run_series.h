#pragma once
// A series of runs of the same two paths, one after the other: each prepared, measured through
// the front end's runner, read back where asked for, and its copy taken away again so that the
// next run finds the name free. The series decides when it ends (a run that did not copy, a
// mismatch, a stop during the check, a stop after a run that is not the last) and says so in
// what it returns; the front end hears of each run as it ends, to show it then.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/run/measure_task.h"
#include "measure/run/overwrite_question.h"
#include "measure/run/run_record.h"
#include "measure/run/transfer_run.h"

namespace measure {

struct SeriesRequest {
    TransferPaths paths;
    unsigned runs = 1;
    RunChoices choices{};
    bool verify = false;  // each copy read back and compared with the source
};

// What the series' runs did.
struct Series {
    std::vector<RunRecord> runs{};    // the runs that copied and measured
    std::optional<RunRecord> last{};  // the last run, however it ended
    // Copied while every run did; else how the series ended: the last run's outcome, Mismatch
    // where a check found the copy different, Stopped where a stop ended it.
    Outcome outcome = Outcome::Copied;
    bool verifyStopped = false;  // a stop came while the last copy was read back: it stays
    bool sameFileNamedTwice = false;
    std::vector<RunNote> notes{};                // of the last run that reached the copy
    std::optional<SidesAlone> failedRunSides{};  // each side alone, of a last run whose copy failed
    // Held from the first run on: every run reads the same file and writes into the same
    // folder, whatever is swapped in either path meanwhile. Empty where a run opened none.
    TransferEnds ends;
    // What an unexpected failure (no thread, no memory) said; the series ended there.
    std::optional<std::string> failure{};
};

// The front end's part: the question, its runner, and what it hears as the series goes. The
// records it is handed are the series' own; the front end shows and keeps them, and decides
// nothing about the series.
class SeriesFrontEnd : public OverwriteQuestion {
public:
    // Runs one step of a run (its measurement, or its check) as the front end runs them: on a
    // thread of its own, with its progress and its stops. `expectedBytes`: the source's size.
    // A step that a stop left waiting (its file system stopped answering) comes back as a record
    // that says only that (RunRecord::leftWaiting): the job may still run, and owns all it uses
    // but the file system and the clock. The series then ends as stopped.
    virtual RunRecord perform(const MeasureTask::Job& job, std::uint64_t expectedBytes) = 0;
    // A stop the runner took since the series began: the series ends after the run under way.
    virtual bool stopTaken() const = 0;
    // A stop cut the question short: the run ends as Stopped rather than declined.
    virtual bool stoppedWhileAsking() const { return false; }

    // Before run `number` (from 1) is prepared; false ends the series there, that run undone.
    virtual bool runStarts(unsigned /*number*/) { return true; }
    // The run's size is looked up and its measurement starts.
    virtual void measurementStarts(const TransferRequest& /*request*/) {}
    // The run's measurement is done: `series.outcome` says whether it copied. One that did not
    // is the series' last, and nothing more comes of it. `series` is as it stands with this run;
    // the run joins its records once the front end has heard of it.
    virtual void runEnded(unsigned /*number*/, const RunRecord& /*run*/, const Series& /*series*/) {}
    // The copy's check is done (or none was asked for), the discarded copy let go: the run is
    // complete as `run` says, and `series` says how the series stands with it (Mismatch where
    // the check found the copy different).
    virtual void checkEnded(unsigned /*number*/, const RunRecord& /*run*/, const Series& /*series*/) {}
};

// `held`: the ends an earlier step opened, used instead of opening the paths again. The copy of
// each run but the last is taken away after it, by device and inode, so that nothing else at
// the name is touched; the last one's stays, as does one a check found different or was stopped
// reading.
Series runSeries(const SeriesRequest& request, FileSystem& files, Clock& clock, SeriesFrontEnd& front,
                 TransferEnds held = {});

}  // namespace measure

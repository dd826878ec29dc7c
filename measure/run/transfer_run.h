#pragma once
// The start button's run, in two parts that every front end calls in this order:
//   prepare  (any thread) checks both paths, opens the source and holds it, opens the
//            destination's folder; where a file or link stands at the destination's name it
//            stops there with the question to ask, and goes on once answered (answerPreparation);
//            then it deletes the destination (unless a step before the copy still needs it) and
//            looks the size up; it ends the run itself, or hands on a request
//   perform  (any thread, through the front end's runner: see measure/run/measure_task.h) each
//            side alone where asked for, the delete if still to come, the copy between the
//            clock's two readings, after them the old tree a folder's copy replaced removed,
//            and what they say; it never asks anything.
// Both return the run's record; the front end shows it (measure/report/record_texts.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/copy/tree_copy.h"
#include "measure/run/files_in_flight.h"
#include "measure/run/measurement.h"
#include "measure/run/overwrite_question.h"
#include "measure/run/run_notes.h"
#include "measure/run/run_record.h"
#include "measure/system/file_system.h"

namespace measure {

// The two paths as the user gave them.
struct TransferPaths {
    std::string source, destination;
};

// The paths of the files the run named: a destination typed as a folder stands for the copy's
// name in it, wherever the run is shown or kept.
TransferPaths copiedPaths(const TransferPaths& typed, const TransferEnds& ends);

struct TransferRequest {
    TransferEnds ends;
    std::uint64_t sourceBytes = 0;  // the held source's size, looked up for the copy
    // A file or link stands at the destination's name and the user agreed to replace it: it is
    // deleted just before the copy, after any step that does not need the name.
    bool replacesExisting = false;
    // See RunRecord.
    bool sameFileNamedTwice = false;
    // The copy is made and measured but never named (RunChoices::discard): nothing at the
    // destination's name is asked about, deleted or touched.
    bool discard = false;
    // The destination's free space is compared with what the copy needs before anything is
    // written (RunChoices::checkSpace).
    bool checkSpace = true;
    std::vector<RunNote> notes{};  // what may flatter the number, found before the copy
    // Of a folder as the source: what the walk counted (its bytes are sourceBytes); what the
    // user agreed to replace at the name, exchanged with the finished tree rather than deleted
    // before the copy; the drive behind each end, looked up before the copy (and not again after
    // it); and how many of its files go in flight at once, and why.
    std::optional<TreeCounts> tree{};
    std::optional<Replacing> replacing{};
    std::optional<DriveEnd> sourceDrive{}, destinationDrive{};
    std::optional<FilesInFlight> inFlight{};
    // A folder's files one at a time, as other copiers copy them (RunChoices::oneAtATime).
    bool oneAtATime = false;
};

// A preparation waiting for the user's answer: whether the file or link at the destination's
// name may be replaced. The run's ends stay held meanwhile (the source open, the destination by
// its folder's handle); nothing at the name has been touched.
struct OverwriteAsked {
    std::string text;     // the question, as the front end shows it
    bool folder = false;  // of a folder at the name
    TransferPaths paths;
    TransferRequest request;
    bool deleteNow = true;
    // Of a folder as the source: what stands at the name as it was asked about.
    std::optional<Replacing> atName{};
};

struct Preparation {
    std::optional<TransferRequest> request{};  // set when the run goes on to the measurement
    RunRecord record;                          // how the run ended, when it ended here; its ends always
    std::optional<OverwriteAsked> question{};  // set when the run waits for an answer: neither above counts
};

struct RunChoices {
    bool eachSideAlone = false;  // measure reading alone and writing alone before the copy
    // Copy, flush and measure as always, but never name the copy: it is read back (where asked
    // for) through its descriptor, then let go. Taken by prepareTransfer into the request.
    bool discard = false;
    // Refuse a copy that the destination's file system reports it cannot hold, before anything
    // is written. Off for a file system that reports less than it can hold (compressing, thin).
    bool checkSpace = true;
    // A folder's files copied one at a time, as other copiers copy them, instead of several in
    // flight at once. A file's run is the same either way.
    bool oneAtATime = false;
};

// `held`: the ends of an earlier run of the same paths, used instead of opening them again.
// `deleteNow`: an existing destination the user agreed to replace is deleted here; else the
// request says so, and performTransfer deletes it after the steps that come before the copy.
// `choices.discard`: the destination's name may be taken; nothing is asked and nothing deleted.
// Returns with `question` set where the user must be asked first; the front end asks as it
// can (a box it opens and returns from, a terminal it waits on) and calls answerPreparation.
Preparation prepareTransfer(const TransferPaths& paths, FileSystem& files, const TransferEnds& held = {},
                            bool deleteNow = true, const RunChoices& choices = {});
// Goes on from the question with the user's answer: No ends the run as Declined, with nothing
// at the name touched; Yes goes on as the preparation would have.
Preparation answerPreparation(OverwriteAsked asked, Answer answer, FileSystem& files);
// Both of the above, the question asked through `question` and waited for: for a front end that
// can wait where it asks.
Preparation prepareTransfer(const TransferPaths& paths, FileSystem& files, OverwriteQuestion& question,
                            const TransferEnds& held = {}, bool deleteNow = true, const RunChoices& choices = {});

// The record of a run whose measurement a stop left waiting (RunRecord::leftWaiting): what the
// request holds, and the file systems of its ends, looked up here. Made before the measurement
// starts, since nothing of the ends may be looked at once it is left.
RunRecord leftWaitingRecord(const TransferRequest& request);

// With each side alone asked for, the runner runs those two steps before the copy, before an
// existing destination is deleted (writing alone never touches the name): a stop during either
// ends the run as Stopped with the old file still there; one that failed says so in its `copy`,
// and the copy goes on. Each side is timed as the copy is and from a cold source: the source read
// into nowhere, and as many bytes as it holds written into the destination's folder, into a file
// that is let go; the data to write is made before the clock starts.
RunRecord performTransfer(FileSystem& files, Clock& clock, TransferRequest request, const RunChoices& choices,
                          MeasureRunner& runner);

// Reading the source alone and writing alone into the destination's folder, each through the
// runner and timed as the copy is; none where a stop came during either. Of a folder, each side
// has as many files in flight as its copy (`inFlight`; the default where none).
std::optional<SidesAlone> measureEachSideAlone(FileSystem& files, Clock& clock, const TransferEnds& ends,
                                               MeasureRunner& runner,
                                               const std::optional<FilesInFlight>& inFlight = std::nullopt);

// The copy of a run that copied, read back through the runner (as RunStep::Verify), so that a
// front end shows its progress and a stop ends it within a piece: into `record.verified`, with
// what may have answered it in `record.notes` (readBackNotes). A discarded copy is read through
// the descriptor the record holds; it is let go by the front end
// (RunRecord::discardedCopy) once it is read back.
void verifyTransfer(RunRecord& record, MeasureRunner& runner);

}  // namespace measure

#include "measure/run/transfer_run.h"

#include <algorithm>
#include <cerrno>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>

#include "measure/copy/incompressible_data.h"
#include "measure/course/course_recorder.h"
#include "measure/course/phases.h"
#include "measure/run/drive_notes.h"
#include "measure/run/files_in_flight.h"
#include "measure/run/share_notes.h"
#include "measure/text/filled.h"
#include "measure/text/messages.h"
#include "measure/text/shell_quoted.h"

namespace measure {
namespace {

// A run that ends before the measurement: its record says how, and what it opened.
Preparation endedWith(Outcome outcome, const TransferPaths& paths, TransferEnds ends = {}, Failure failure = {}) {
    Preparation ended{.request = std::nullopt,
                      .record = {.outcome = outcome, .failure = failure, .ends = std::move(ends)}};
    putFileSystems(ended.record, paths.source);
    return ended;
}

// The source's path found a regular file, but opening it did not: gone or swapped meanwhile, it
// is missing; unreadable, the copy fails, before anything at the destination is touched.
Preparation cannotOpen(const TransferPaths& paths, const Source& source) {
    const int error = source.openError();
    if (source.fd() >= 0 || error == ENOENT || error == ENOTDIR || error == ELOOP)
        return endedWith(Outcome::SourceMissing, paths);
    return endedWith(Outcome::CopyFailed, paths, {}, {CopyStep::OpenSource, error});
}

// A link on the way to either end that another user could have put there: nothing is opened
// through it, and nothing made.
Preparation refusedLink(const TransferPaths& paths, TransferEnds ends, CopyStep step, const std::string& link) {
    return endedWith(Outcome::CopyFailed, paths, std::move(ends), {step, 0, link});
}

// The question to ask before the destination is replaced, for what is at its name (none where
// nothing is there, or something the copy will refuse), or the outcome that ends the run at once.
//
// Nothing about the file is changed before the delete: on Linux whether a name can be deleted
// depends on its folder, the sticky bit and the immutable and append-only flags, never on the
// file's own permission bits, and a chmod would reach the other names of a hard link and outlive
// a failed delete.
std::variant<const char*, Outcome> questionBefore(FileSystem& files, const Destination& destination, bool tree) {
    switch (files.lookUpDestination(destination)) {
    case DestinationEntry::File:
    case DestinationEntry::Link: return messages::kOverwriteQuestion;
    case DestinationEntry::Folder:
        // A folder's copy replaces a folder there only once it is whole; a file's copy refuses it.
        return tree ? messages::kOverwriteFolderQuestion : nullptr;
    case DestinationEntry::Special:
        // A device, FIFO or socket is never deleted or written: as root, a copy "to /dev/null"
        // would otherwise replace the system's null device.
        return Outcome::CopyFailed;
    default: return nullptr;
    }
}

// Deletes the destination the user agreed to replace. Two names of one file that the identity
// check cannot see (the same folder through a FUSE or network mount): the delete took the
// source's last name, and the copy now holds its only data.
bool deleteExisting(FileSystem& files, TransferRequest& request) {
    if (!request.replacesExisting) return true;
    if (!files.deleteDestination(*request.ends.destination)) return false;
    request.replacesExisting = false;
    request.sameFileNamedTwice = request.ends.source->lostItsLastName();
    return true;
}

// What the run's checks look at of the source, to tell whether it changed during the copy.
struct SourceState {
    std::uint64_t size = 0;
    struct timespec modified {};
};

SourceState stateOf(const Source& source) {
    struct stat status {};
    if (::fstat(source.fd(), &status) != 0) return {};
    return {std::uint64_t(status.st_size), status.st_mtim};
}

bool changed(const SourceState& before, const SourceState& after) {
    return before.size != after.size || before.modified.tv_sec != after.modified.tv_sec ||
           before.modified.tv_nsec != after.modified.tv_nsec;
}

// What stands at the destination's name, by identity, as the user is asked about it.
std::optional<Replacing> entryAtName(const Destination& destination) {
    struct stat status {};
    if (destination.folder() < 0 ||
        ::fstatat(destination.folder(), destination.name().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return Replacing{status.st_dev, status.st_ino};
}

// What the file at the destination's name frees once deleted: its blocks, where this is its last
// name on the destination's file system; another name keeps them.
std::uint64_t freedByReplacing(const Destination& destination) {
    struct stat status {};
    if (destination.folder() < 0 ||
        ::fstatat(destination.folder(), destination.name().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_nlink != 1)
        return 0;
    return std::uint64_t(status.st_blocks) * 512;
}

// Ends the run before anything is written where the destination cannot hold the copy. A
// replaced file counts as freed only until it is deleted (then the file system counts it); a
// replaced folder frees nothing during the copy, since it stays until the new tree takes its place.
std::optional<Preparation> refusedForSpace(const TransferPaths& paths, FileSystem& files,
                                           const TransferRequest& request, const AllocatedBytes* treeFiles) {
    if (!request.checkSpace) return std::nullopt;
    const std::optional<SpaceOnDrive> drive = files.spaceAt(*request.ends.destination);
    if (!drive) return std::nullopt;
    SpaceNeeded needed;
    if (treeFiles) {
        needed.bytes = treeFiles->at(drive->blockSize);
        needed.entries = request.tree->files + request.tree->folders + request.tree->links;
    } else {
        needed.bytes = roundedToBlocks(request.sourceBytes, drive->blockSize);
        needed.entries = 1;
        if (request.replacesExisting) needed.freedBytes = freedByReplacing(*request.ends.destination);
    }
    const std::optional<SpaceShortage> shortage = spaceShortage(*drive, needed);
    if (!shortage) return std::nullopt;
    Preparation ended = endedWith(Outcome::CopyFailed, paths, request.ends, {CopyStep::FreeSpace, 0});
    ended.record.failure.space = shortage;
    return ended;
}

// A folder's part of the preparation: the walk that counts it, and how its files are to be copied.
Preparation goOnWithTree(const TransferPaths& paths, FileSystem& files, TransferRequest request) {
    const TransferEnds ends = request.ends;
    const TreeCount count = files.countFolder(*ends.source, {});
    if (count.error != 0)
        return endedWith(Outcome::CopyFailed, paths, ends, {CopyStep::ReadFolder, count.error, count.failedPath});
    request.sourceBytes = count.counts.bytes;
    request.tree = count.counts;
    if (std::optional<Preparation> refused = refusedForSpace(paths, files, request, &count.allocated)) return *refused;
    request.notes = runNotes(*ends.source, *ends.destination);
    request.notes.push_back({"warm_metadata", messages::kTreeMetadataWarm});
    request.sourceDrive = files.lookUpDrive(ends.source->fd());
    request.destinationDrive = files.lookUpDrive(ends.destination->folder());
    request.inFlight = filesInFlightFor(request.oneAtATime, &*request.sourceDrive, &*request.destinationDrive);
    return {.request = std::move(request), .record = {.ends = ends}};
}

// The preparation's part after any question: the delete where it is due now, the size and notes.
Preparation goOn(const TransferPaths& paths, FileSystem& files, TransferRequest request, bool deleteNow) {
    if (request.ends.source->folder()) return goOnWithTree(paths, files, std::move(request));
    const TransferEnds ends = request.ends;
    // The rate must describe the file actually copied, also when its path was typed by hand: the
    // size is the held source's own.
    request.sourceBytes = ends.source->size();
    // Before the delete: a copy refused for its room leaves the file it would have replaced.
    if (std::optional<Preparation> refused = refusedForSpace(paths, files, request, nullptr)) return *refused;
    if (deleteNow && !deleteExisting(files, request)) return endedWith(Outcome::DeleteFailed, paths, ends);
    request.notes = runNotes(*ends.source, *ends.destination);
    return {.request = std::move(request), .record = {.ends = ends}};
}

}  // namespace

TransferPaths copiedPaths(const TransferPaths& typed, const TransferEnds& ends) {
    if (!ends.destination) return typed;
    return {typed.source, ends.destination->path()};
}

Preparation prepareTransfer(const TransferPaths& paths, FileSystem& files, const TransferEnds& held, bool deleteNow,
                            const RunChoices& choices) {
    TransferEnds ends = held;
    if (!ends.source) {
        const SourceLookup found = files.lookUpSource(paths.source);
        if (!found.refusedLink.empty()) return refusedLink(paths, {}, CopyStep::SourceLink, found.refusedLink);
        if (!found.copyable) return endedWith(Outcome::SourceMissing, paths);
        // Held from here on: the copy, its size and its rate are this file's, and its data
        // outlives the delete below even if the destination turns out to be the same file.
        Source opened = files.openSource(paths.source);
        if (!opened.refusedLink().empty()) return refusedLink(paths, {}, CopyStep::SourceLink, opened.refusedLink());
        if (opened.fd() < 0 || !(opened.regular() || opened.folder())) return cannotOpen(paths, opened);
        ends.source = std::make_shared<const Source>(std::move(opened));
    }
    if (!ends.destination) ends.destination = std::make_shared<const Destination>(paths.destination, paths.source);
    if (const std::string& link = ends.destination->refusedLink(); !link.empty())
        return refusedLink(paths, ends, CopyStep::DestinationLink, link);
    const bool tree = ends.source->folder();
    // A folder copied into itself would copy its own copy.
    if (tree && files.liesInside(*ends.destination, *ends.source))
        return endedWith(Outcome::CopyFailed, paths, ends, {CopyStep::IntoSource, 0});
    if (paths.source == paths.destination || files.isSameFile(*ends.source, *ends.destination))
        return endedWith(Outcome::SameFile, paths, ends);
    TransferRequest request{
        .ends = ends, .discard = choices.discard, .checkSpace = choices.checkSpace, .oneAtATime = choices.oneAtATime};
    // A copy that is never named leaves whatever is at the name as it is.
    if (!request.discard) {
        const std::variant<const char*, Outcome> asking = questionBefore(files, *ends.destination, tree);
        if (const Outcome* ended = std::get_if<Outcome>(&asking)) return endedWith(*ended, paths, ends);
        if (const char* text = std::get<const char*>(asking)) {
            std::optional<Replacing> atName = tree ? entryAtName(*ends.destination) : std::nullopt;
            // A folder's question names the folder it would replace.
            const bool folder = text == messages::kOverwriteFolderQuestion;
            return {.record = {.ends = ends},
                    .question = OverwriteAsked{folder ? filled(text, {ends.destination->name()}) : std::string(text),
                                               folder, paths, std::move(request), deleteNow, atName}};
        }
    }
    return goOn(paths, files, std::move(request), deleteNow);
}

Preparation answerPreparation(OverwriteAsked asked, Answer answer, FileSystem& files) {
    if (answer != Answer::Yes) return endedWith(Outcome::Declined, asked.paths, asked.request.ends);
    if (asked.request.ends.source->folder()) {
        // Gone meanwhile: nothing is left to replace, and the name is taken only while free.
        asked.request.replacing = asked.atName;
    } else {
        asked.request.replacesExisting = true;
    }
    return goOn(asked.paths, files, std::move(asked.request), asked.deleteNow);
}

Preparation prepareTransfer(const TransferPaths& paths, FileSystem& files, OverwriteQuestion& question,
                            const TransferEnds& held, bool deleteNow, const RunChoices& choices) {
    Preparation prepared = prepareTransfer(paths, files, held, deleteNow, choices);
    if (!prepared.question) return prepared;
    const Answer answer = prepared.question->folder ? question.askOverwriteFolder(prepared.question->text)
                                                    : question.askOverwrite(prepared.question->text);
    return answerPreparation(std::move(*prepared.question), answer, files);
}

namespace {

// The clock's two readings around one step, with the step's reports recorded as its course. The
// source's cache is dropped first: the step reads it, or the copy after it does.
template <class Step>
Measurement timed(FileSystem& files, Clock& clock, const TransferEnds& ends, const CopyControl& control, Step step) {
    // Every report of the step goes into the recorder first, then to the front end.
    CourseRecorder own;
    CourseRecorder& recorder = control.recorder ? *control.recorder : own;
    recorder.reset();
    CopyControl recorded = control;
    recorded.progress = [&recorder, &control](std::uint64_t done, std::uint64_t total) {
        recorder.record(done, total, CourseRecorder::Clock::now());
        if (control.progress) control.progress(done, total);
    };
    recorded.filesDone = [&recorder, &control](std::uint64_t done) {
        recorder.recordFiles(done);
        if (control.filesDone) control.filesDone(done);
    };
    if (ends.source->folder()) {
        files.dropTreeCache(*ends.source);
        // What others left unwritten on the destination's file system is written out now, so
        // that the copy's one flush at the end writes the copy's data and little else.
        files.settle(*ends.destination);
    } else {
        files.dropCachedPages(*ends.source);
    }
    Measurement measurement;
    const Clock::TimePoint start = clock.now();
    measurement.copy = step(recorded);
    const Clock::TimePoint end = clock.now();
    measurement.elapsed = std::max(std::chrono::nanoseconds(end - start), std::chrono::nanoseconds::zero());
    measurement.seconds = shownSeconds(start, end);
    measurement.course = recorder.course();
    return measurement;
}

// `kept`: a discarded copy once complete.
Measurement measureTransfer(FileSystem& files, Clock& clock, const TransferRequest& request, const CopyControl& control,
                            std::shared_ptr<const DiscardedCopy>& kept) {
    return timed(files, clock, request.ends, control, [&](const CopyControl& recorded) {
        if (request.discard)
            return files.copyDiscarded(*request.ends.source, *request.ends.destination, recorded, kept);
        return files.copyFile(*request.ends.source, *request.ends.destination, recorded);
    });
}

TreeOptions treeOptionsOf(const TransferRequest& request) {
    return {.totalBytes = request.sourceBytes,
            .inFlight = request.inFlight ? request.inFlight->count : 0,
            .replacing = request.replacing};
}

Measurement measureTreeTransfer(FileSystem& files, Clock& clock, const TransferRequest& request,
                                const CopyControl& control, std::shared_ptr<const DiscardedTree>& kept) {
    return timed(files, clock, request.ends, control, [&](const CopyControl& recorded) {
        const Source& top = *request.ends.source;
        if (request.discard)
            return files.copyTreeDiscarded(top, *request.ends.destination, kept, recorded, treeOptionsOf(request));
        return files.copyTree(top, *request.ends.destination, recorded, treeOptionsOf(request));
    });
}

// Each side of a folder's copy alone goes with as many files in flight as its copy.
TreeOptions sideOptionsOf(const std::optional<FilesInFlight>& inFlight) {
    return {.inFlight = inFlight ? inFlight->count : 0};
}

Measurement measureReadingAlone(FileSystem& files, Clock& clock, const TransferEnds& ends,
                                const std::optional<FilesInFlight>& inFlight, const CopyControl& control) {
    return timed(files, clock, ends, control, [&](const CopyControl& recorded) {
        if (ends.source->folder()) return files.readTreeAlone(*ends.source, recorded, sideOptionsOf(inFlight));
        return files.readAlone(*ends.source, recorded);
    });
}

Measurement measureWritingAlone(FileSystem& files, Clock& clock, const TransferEnds& ends,
                                const std::optional<FilesInFlight>& inFlight, const CopyControl& control) {
    IncompressibleData data;
    if (ends.source->folder())
        return timed(files, clock, ends, control, [&](const CopyControl& recorded) {
            return files.writeTreeAlone(*ends.source, *ends.destination, data, recorded, sideOptionsOf(inFlight));
        });
    const std::uint64_t bytes = ends.source->size();
    return timed(files, clock, ends, control, [&](const CopyControl& recorded) {
        return files.writeAlone(*ends.destination, bytes, data, recorded);
    });
}

// How a run that reached the copy ended, from the copy's result and time.
Outcome outcomeOf(const Measurement& measurement) {
    const CopyResult& copy = measurement.copy;
    if (copy.failedStep == CopyStep::Stopped) return Outcome::Stopped;  // the program is ending
    if (!copy.copied) return Outcome::CopyFailed;
    return measurement.seconds == 0 ? Outcome::ZeroTime : Outcome::Copied;
}

}  // namespace

std::optional<SidesAlone> measureEachSideAlone(FileSystem& files, Clock& clock, const TransferEnds& ends,
                                               MeasureRunner& runner, const std::optional<FilesInFlight>& inFlight) {
    const auto step = [&](auto measure, RunStep which) {
        return runner.run([&](const CopyControl& control) { return measure(files, clock, ends, inFlight, control); },
                          which);
    };
    SidesAlone measured{step(measureReadingAlone, RunStep::ReadingAlone), {}};
    if (measured.reading.copy.failedStep == CopyStep::Stopped) return std::nullopt;
    measured.writing = step(measureWritingAlone, RunStep::WritingAlone);
    if (measured.writing.copy.failedStep == CopyStep::Stopped) return std::nullopt;
    return measured;
}

RunRecord performTransfer(FileSystem& files, Clock& clock, TransferRequest request, const RunChoices& choices,
                          MeasureRunner& runner) {
    RunRecord record{.sourceBytes = request.sourceBytes,
                     .sourceTree = request.tree,
                     .filesInFlight = request.inFlight,
                     .notes = request.notes,
                     .ends = request.ends,
                     .discarded = request.discard};
    // What the run found of its ends, once the clock has stopped.
    const auto finished = [&record, &files, &request]() -> RunRecord {
        record.figures = figuresOf(record);
        putFileSystems(record, {});
        // Every run's, a stopped one's too: the history lists a run under its drives, and the
        // drive filter finds it by them. A folder's were looked up before its copy, to choose
        // how to copy it.
        record.sourceDrive = request.sourceDrive ? *request.sourceDrive : files.lookUpDrive(record.ends.source->fd());
        record.destinationDrive =
            request.destinationDrive ? *request.destinationDrive : files.lookUpDrive(record.ends.destination->folder());
        // What the drives say of the rate is said of a copy that was not stopped.
        if (record.outcome != Outcome::Stopped)
            for (RunNote& note : driveNotes(record)) record.notes.push_back(std::move(note));
        return std::move(record);
    };
    if (choices.eachSideAlone) {
        record.sides = measureEachSideAlone(files, clock, request.ends, runner, request.inFlight);
        if (!record.sides) {
            record.outcome = Outcome::Stopped;
            return finished();
        }
    }
    if (!deleteExisting(files, request)) {
        record.outcome = Outcome::DeleteFailed;
        return finished();
    }
    const SourceState before = stateOf(*request.ends.source);
    Measurement measurement = runner.run(
        [&](const CopyControl& control) {
            if (request.tree) return measureTreeTransfer(files, clock, request, control, record.discardedTree);
            return measureTransfer(files, clock, request, control, record.discardedCopy);
        },
        RunStep::Copy);
    // The clock has stopped: the old tree the new one took the place of goes now, outside its time.
    files.removeReplaced(*request.ends.destination, measurement.copy);
    record.outcome = outcomeOf(measurement);
    // Of a folder, what its copy met: its files' holes, what it did not copy as it stands.
    for (RunNote& note : treeNotes(measurement.copy)) record.notes.push_back(std::move(note));
    // The copy holds the bytes measured, of a source (or of a folder's files) written meanwhile.
    if (measurement.copy.copied &&
        (changed(before, stateOf(*request.ends.source)) || measurement.copy.changedFiles > 0))
        record.notes.push_back({"source_changed", messages::kSourceChanged});
    if (record.outcome == Outcome::CopyFailed)
        record.failure = {measurement.copy.failedStep, measurement.copy.error, measurement.copy.failedPath};
    // An old tree the copy replaced that could not be removed whole stays under a hidden name.
    if (!measurement.copy.oldLeft.empty())
        record.notes.push_back({"old_tree_left", messages::kTreeOldLeft + shellQuoted(measurement.copy.oldLeft) +
                                                     messages::kTreeOldLeftEnd});
    record.sameFileNamedTwice = request.sameFileNamedTwice;
    record.analysis = analyseCourse(measurement.course);
    if (record.sides && record.outcome == Outcome::Copied) record.limitedBy = limitingSide(measurement, *record.sides);
    record.measurement = std::move(measurement);
    return finished();
}

RunRecord leftWaitingRecord(const TransferRequest& request) {
    RunRecord record{.outcome = Outcome::Stopped,
                     .sourceBytes = request.sourceBytes,
                     .sourceTree = request.tree,
                     .notes = request.notes,
                     .ends = request.ends,
                     .discarded = request.discard,
                     .leftWaiting = true};
    record.figures = figuresOf(record);
    putFileSystems(record, {});
    return record;
}

void verifyTransfer(RunRecord& record, MeasureRunner& runner) {
    const CopyResult& copy = record.measurement->copy;
    const TransferEnds& ends = record.ends;
    ReadBack back;
    runner.run(
        [&](const CopyControl& control) {
            if (ends.source->folder() && record.discardedTree)
                back = readTreeBack(*ends.source, *record.discardedTree, control);
            else if (ends.source->folder() && !record.discarded)
                back = readTreeBack(*ends.source, *ends.destination, copy.device, copy.inode, control);
            else if (record.discardedCopy)
                back = readBack(*ends.source, *record.discardedCopy, copy.bytes, control);
            else if (record.discarded)
                back.error = EBADF;  // let go already
            else
                back = readBack(*ends.source, *ends.destination, copy.device, copy.inode, copy.bytes, control);
            Measurement step;
            if (back.stopped) step.copy.failedStep = CopyStep::Stopped;
            return step;
        },
        RunStep::Verify);
    record.verified = back;
    for (RunNote& note : readBackNotes(record)) record.notes.push_back(std::move(note));
}

}  // namespace measure

#include "measure/run/transfer_run.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

#include "measure/copy/failure_detail.h"
#include "measure/course/rate.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

Preparation endedWith(Outcome outcome, TransferEnds ends = {}) {
    return {std::nullopt, outcome, std::move(ends), {}};
}

// The source's path found a regular file, but opening it did not: gone or swapped meanwhile, it
// is missing; unreadable, the copy fails, before anything at the destination is touched.
Preparation cannotOpen(MainWindowState& window, const Source& source) {
    const int error = source.openError();
    if (source.fd() >= 0 || error == ENOENT || error == ENOTDIR || error == ELOOP) {
        window.showError(messages::kSourceMissing);
        return endedWith(Outcome::SourceMissing);
    }
    window.showFailure(messages::kCopyFailed, failureDetail({.failedStep = CopyStep::OpenSource, .error = error}));
    Preparation ended = endedWith(Outcome::CopyFailed);
    ended.failure = {CopyStep::OpenSource, error};
    return ended;
}

// Asks before an existing destination is replaced; the outcome that ends the run, or nothing to
// go on. The delete itself waits until the copy is next (deleteExisting).
//
// Nothing about the file is changed before the delete: on Linux whether a name can be deleted
// depends on its folder, the sticky bit and the immutable and append-only flags, never on the
// file's own permission bits, and a chmod would reach the other names of a hard link and outlive
// a failed delete.
std::optional<Outcome> askToReplace(MainWindowState& window, FileSystem& files, const Destination& destination,
                                    bool& replaces) {
    switch (files.lookUpDestination(destination)) {
    case DestinationEntry::File:
    case DestinationEntry::Link:
        break;
    case DestinationEntry::Special:
        // A device, FIFO or socket is never deleted or written: as root, a copy "to /dev/null"
        // would otherwise replace the system's null device.
        window.showError(messages::kCopyFailed);
        return Outcome::CopyFailed;
    default:
        return std::nullopt;  // nothing there, or something the copy will refuse with its box
    }
    if (window.askOverwrite(messages::kOverwriteQuestion) != Answer::Yes) return Outcome::Declined;
    replaces = true;
    return std::nullopt;
}

// Deletes the destination the user agreed to replace. Two names of one file that the identity
// check cannot see (the same folder through a FUSE or network mount): the delete took the
// source's last name, and the copy now holds its only data.
std::optional<Outcome> deleteExisting(MainWindowState& window, FileSystem& files, TransferRequest& request) {
    if (!request.replacesExisting) return std::nullopt;
    if (!files.deleteDestination(*request.ends.destination)) {
        window.showError(messages::kDeleteFailed);
        return Outcome::DeleteFailed;
    }
    request.replacesExisting = false;
    request.sameFileNamedTwice = request.ends.source->lostItsLastName();
    return std::nullopt;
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

// The rate must describe the file actually copied, also when its path was typed by hand: the
// size is the held source's own.
void refreshSourceSize(MainWindowState& window, const Source& source, double& sourceFileSize) {
    sourceFileSize = double(source.size());
    window.setSizeText(sizeText(sourceFileSize));
}

// Disables the start button for the copy, and enables it again however the copy ends, also when
// a failure is thrown out of it: a button left disabled would end the program's use.
class StartButtonDisabled {
public:
    explicit StartButtonDisabled(MainWindowState& window) : window_(window) { window_.setStartButtonEnabled(false); }
    StartButtonDisabled(const StartButtonDisabled&) = delete;
    StartButtonDisabled& operator=(const StartButtonDisabled&) = delete;
    ~StartButtonDisabled() {
        if (!enabled_) window_.setStartButtonEnabled(true);
    }
    void enable() {
        window_.setStartButtonEnabled(true);
        enabled_ = true;
    }

private:
    MainWindowState& window_;
    bool enabled_ = false;
};

}  // namespace

Preparation prepareTransfer(MainWindowState& window, FileSystem& files, double& sourceFileSize,
                            const TransferEnds& held, bool deleteNow) {
    const std::string source = window.sourcePathText();
    const std::string destinationPath = window.destinationPathText();

    TransferEnds ends = held;
    if (!ends.source) {
        if (!files.isCopyableSource(source)) {
            window.showError(messages::kSourceMissing);
            return endedWith(Outcome::SourceMissing);
        }
        // Held from here on: the copy, its size and its rate are this file's, and its data
        // outlives the delete below even if the destination turns out to be the same file.
        Source opened = files.openSource(source);
        if (opened.fd() < 0 || !opened.regular()) return cannotOpen(window, opened);
        ends.source = std::make_shared<const Source>(std::move(opened));
    }
    if (!ends.destination) ends.destination = std::make_shared<const Destination>(destinationPath);
    const Source& heldSource = *ends.source;
    const Destination& destination = *ends.destination;
    if (source == destinationPath || files.isSameFile(heldSource, destination)) {
        window.showError(messages::kSameFile);
        return endedWith(Outcome::SameFile, ends);
    }
    TransferRequest request{ends, false, false, {}};
    if (const auto ended = askToReplace(window, files, destination, request.replacesExisting))
        return endedWith(*ended, ends);
    if (deleteNow)
        if (const auto ended = deleteExisting(window, files, request)) return endedWith(*ended, ends);
    refreshSourceSize(window, heldSource, sourceFileSize);
    request.notes = runNotes(heldSource, destination);
    return {std::move(request), Outcome::Copied, ends, {}};
}

namespace {

// The clock's two readings around one step, with the step's reports recorded as its course. The
// source's cache is dropped first: the step reads it, or the copy after it does.
template <class Step>
Measurement timed(FileSystem& files, Clock& clock, const TransferRequest& request, const CopyControl& control,
                  Step step) {
    // Every report of the step goes into the trace first, then to the front end.
    ThroughputTrace own;
    ThroughputTrace& trace = control.trace ? *control.trace : own;
    trace.reset();
    CopyControl recorded = control;
    recorded.progress = [&trace, &control](std::uint64_t done, std::uint64_t total) {
        trace.record(done, total, ThroughputTrace::Clock::now());
        if (control.progress) control.progress(done, total);
    };
    files.dropCachedPages(*request.ends.source);
    Measurement measurement;
    const Clock::TimePoint start = clock.now();
    measurement.copy = step(recorded);
    const Clock::TimePoint end = clock.now();
    measurement.elapsed = std::max(std::chrono::nanoseconds(end - start), std::chrono::nanoseconds::zero());
    measurement.seconds = shownSeconds(start, end);
    measurement.course = trace.course();
    return measurement;
}

}  // namespace

Measurement measureTransfer(FileSystem& files, Clock& clock, const TransferRequest& request,
                            const CopyControl& control) {
    return timed(files, clock, request, control, [&](const CopyControl& recorded) {
        return files.copyFile(*request.ends.source, *request.ends.destination, recorded);
    });
}

Measurement measureReadingAlone(FileSystem& files, Clock& clock, const TransferRequest& request,
                                const CopyControl& control) {
    return timed(files, clock, request, control,
                 [&](const CopyControl& recorded) { return files.readAlone(*request.ends.source, recorded); });
}

Measurement measureWritingAlone(FileSystem& files, Clock& clock, const TransferRequest& request,
                                const CopyControl& control) {
    IncompressibleData data;
    const std::uint64_t bytes = request.ends.source->size();
    return timed(files, clock, request, control, [&](const CopyControl& recorded) {
        return files.writeAlone(*request.ends.destination, bytes, data, recorded);
    });
}

Outcome reportTransfer(MainWindowState& window, const Measurement& measurement, double& sourceFileSize) {
    const CopyResult& copy = measurement.copy;
    if (copy.failedStep == CopyStep::Stopped) return Outcome::Stopped;  // the program is ending
    if (copy.copied && double(copy.bytes) != sourceFileSize) {
        sourceFileSize = double(copy.bytes);
        window.setSizeText(sizeText(sourceFileSize));
    }
    const double seconds = measurement.seconds;
    window.setTimeText(timeText(seconds));
    if (!copy.copied) {
        // The rate of what did reach the destination, not of the whole source over part of the time.
        const std::optional<double> rate = bitsPerSecond(double(copy.bytes), seconds);
        window.setRateText(copy.bytes == 0 ? rateText(0) : rate ? rateText(*rate) : messages::kInfiniteRate);
        window.showFailure(messages::kCopyFailed, failureDetail(copy));
        return Outcome::CopyFailed;
    }
    if (seconds == 0) {
        window.setRateText(messages::kInfiniteRate);
        window.showError(messages::kZeroTime);
        return Outcome::ZeroTime;
    }
    window.setRateText(rateText(*bitsPerSecond(sourceFileSize, seconds)));
    return Outcome::Copied;
}

RunResult runTransfer(MainWindowState& window, FileSystem& files, Clock& clock, double& sourceFileSize,
                      MeasureRunner& runner, const TransferEnds& held, const RunChoices& choices) {
    // Each side alone needs no name: the old file stays until the copy is next.
    Preparation prepared = prepareTransfer(window, files, sourceFileSize, held, !choices.eachSideAlone);
    if (!prepared.request) return {.outcome = prepared.outcome, .ends = prepared.ends, .failure = prepared.failure};
    TransferRequest& request = *prepared.request;

    StartButtonDisabled disabled(window);
    std::optional<SidesAlone> sides;
    if (choices.eachSideAlone) {
        auto step = [&](auto measure, RunStep which) {
            return runner.run([&](const CopyControl& control) { return measure(files, clock, request, control); },
                              which);
        };
        SidesAlone measured{step(measureReadingAlone, RunStep::ReadingAlone), {}};
        if (measured.reading.copy.failedStep != CopyStep::Stopped)
            measured.writing = step(measureWritingAlone, RunStep::WritingAlone);
        for (const Measurement* side : {&measured.reading, &measured.writing})
            if (side->copy.failedStep == CopyStep::Stopped)
                return {.outcome = Outcome::Stopped, .ends = prepared.ends, .notes = request.notes};
        sides = std::move(measured);
    }
    if (const auto ended = deleteExisting(window, files, request))
        return {.outcome = *ended, .sides = sides, .ends = prepared.ends, .notes = request.notes};
    const SourceState before = stateOf(*request.ends.source);
    const Measurement measurement = runner.run(
        [&](const CopyControl& control) { return measureTransfer(files, clock, request, control); }, RunStep::Copy);
    disabled.enable();
    const Outcome outcome = reportTransfer(window, measurement, sourceFileSize);
    // The copy holds the bytes measured, of a source that was being written meanwhile.
    if (measurement.copy.copied && changed(before, stateOf(*request.ends.source)))
        request.notes.push_back({"source_changed", messages::kSourceChanged});
    // Never a silent success: the user named one file twice, and its data now lives only in the
    // copy (or, where the copy failed, nowhere).
    if (request.sameFileNamedTwice && outcome != Outcome::Stopped) window.showNote(messages::kSameFile);
    Failure failure;
    if (outcome == Outcome::CopyFailed) failure = {measurement.copy.failedStep, measurement.copy.error};
    return {.outcome = outcome,
            .measurement = measurement,
            .sides = sides,
            .ends = prepared.ends,
            .sameFileNamedTwice = request.sameFileNamedTwice,
            .failure = failure,
            .notes = request.notes};
}

RunResult runTransfer(MainWindowState& window, FileSystem& files, Clock& clock, double& sourceFileSize) {
    MeasureRunner here;
    return runTransfer(window, files, clock, sourceFileSize, here);
}

const char* describe(Outcome outcome) {
    switch (outcome) {
    case Outcome::Copied: return "copied";
    case Outcome::SourceMissing: return "source missing";
    case Outcome::SameFile: return "same file";
    case Outcome::Declined: return "declined";
    case Outcome::DeleteFailed: return "delete failed";
    case Outcome::CopyFailed: return "copy failed";
    case Outcome::ZeroTime: return "zero time";
    case Outcome::Stopped: return "stopped";
    case Outcome::Mismatch: return "verify failed";
    }
    return "?";
}

}  // namespace measure

#include "measure/transfer_run.h"

#include <cerrno>

#include "measure/amount_text.h"
#include "measure/failure_detail.h"
#include "measure/messages.h"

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

// Clears the way for the destination; the outcome that ends the run, or nothing to go on.
//
// Nothing about the file is changed before the delete: on Linux whether a name can be deleted
// depends on its folder, the sticky bit and the immutable and append-only flags, never on the
// file's own permission bits, and a chmod would reach the other names of a hard link and outlive
// a failed delete.
std::optional<Outcome> makeRoomForDestination(MainWindowState& window, FileSystem& files,
                                              const Destination& destination, bool& deleted) {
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
    if (!files.deleteDestination(destination)) {
        window.showError(messages::kDeleteFailed);
        return Outcome::DeleteFailed;
    }
    deleted = true;
    return std::nullopt;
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
                            const TransferEnds& held) {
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
    bool deleted = false;
    if (const auto ended = makeRoomForDestination(window, files, destination, deleted)) return endedWith(*ended, ends);
    // Two names of one file that the identity check cannot see (the same folder through a FUSE
    // or network mount): the delete took the source's last name.
    const bool namedTwice = deleted && heldSource.lostItsLastName();
    refreshSourceSize(window, heldSource, sourceFileSize);
    return {TransferRequest{ends, namedTwice, runNotes(heldSource, destination)}, Outcome::Copied, ends, {}};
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
    const auto start = std::chrono::steady_clock::now();
    const double t0 = clock.nowDays();
    measurement.copy = step(recorded);
    const double t1 = clock.nowDays();
    measurement.elapsed = std::chrono::steady_clock::now() - start;
    measurement.seconds = (t1 - t0) * 3600 * 24;
    if (measurement.seconds < 0) measurement.seconds = 0;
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
        const double bits = double(copy.bytes) * 8;
        window.setRateText(bits == 0 ? rateText(0) : seconds == 0 ? messages::kInfiniteRate : rateText(bits / seconds));
        window.showFailure(messages::kCopyFailed, failureDetail(copy));
        return Outcome::CopyFailed;
    }
    if (seconds == 0) {
        window.setRateText(messages::kInfiniteRate);
        window.showError(messages::kZeroTime);
        return Outcome::ZeroTime;
    }
    window.setRateText(rateText(sourceFileSize * 8 / seconds));
    return Outcome::Copied;
}

RunResult runTransfer(MainWindowState& window, FileSystem& files, Clock& clock, double& sourceFileSize,
                      MeasureRunner& runner, const TransferEnds& held, const RunChoices& choices) {
    Preparation prepared = prepareTransfer(window, files, sourceFileSize, held);
    if (!prepared.request) return {prepared.outcome, std::nullopt, std::nullopt, prepared.ends, false, prepared.failure, {}};
    const TransferRequest& request = *prepared.request;

    StartButtonDisabled disabled(window);
    std::optional<SidesAlone> sides;
    if (choices.eachSideAlone) {
        auto step = [&](auto measure) {
            return runner.run([&](const CopyControl& control) { return measure(files, clock, request, control); });
        };
        SidesAlone measured{step(measureReadingAlone), {}};
        if (measured.reading.copy.failedStep != CopyStep::Stopped) measured.writing = step(measureWritingAlone);
        for (const Measurement* side : {&measured.reading, &measured.writing})
            if (side->copy.failedStep == CopyStep::Stopped)
                return {Outcome::Stopped, std::nullopt, std::nullopt, prepared.ends, request.sameFileNamedTwice, {},
                        request.notes};
        sides = std::move(measured);
    }
    const Measurement measurement =
        runner.run([&](const CopyControl& control) { return measureTransfer(files, clock, request, control); });
    disabled.enable();
    const Outcome outcome = reportTransfer(window, measurement, sourceFileSize);
    // Never a silent success: the user named one file twice, and its data now lives only in the
    // copy (or, where the copy failed, nowhere).
    if (request.sameFileNamedTwice && outcome != Outcome::Stopped) window.showNote(messages::kSameFile);
    Failure failure;
    if (outcome == Outcome::CopyFailed) failure = {measurement.copy.failedStep, measurement.copy.error};
    return {outcome, measurement, sides, prepared.ends, request.sameFileNamedTwice, failure, request.notes};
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

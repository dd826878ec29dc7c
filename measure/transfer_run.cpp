#include "measure/transfer_run.h"

#include "measure/amount_text.h"
#include "measure/messages.h"

namespace measure {
namespace {

Preparation endedWith(Outcome outcome) { return {std::nullopt, outcome}; }

// Clears the way for the destination; the outcome that ends the run, or nothing to go on.
//
// Nothing about the file is changed before the delete: on Linux whether a name can be deleted
// depends on its folder, the sticky bit and the immutable and append-only flags, never on the
// file's own permission bits, and a chmod would reach the other names of a hard link and outlive
// a failed delete.
std::optional<Outcome> makeRoomForDestination(MainWindowState& window, FileSystem& files,
                                              const Destination& destination) {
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
    return std::nullopt;
}

// The rate must describe the file actually copied, also when its path was typed by hand.
void refreshSourceSize(MainWindowState& window, FileSystem& files, const std::string& source, double& sourceFileSize) {
    const SizeLookup found = files.lookUpSize(source);
    if (found.outcome != SizeLookup::Outcome::Found) return;
    sourceFileSize = double(found.bytes);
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

Preparation prepareTransfer(MainWindowState& window, FileSystem& files, double& sourceFileSize) {
    std::string source = window.sourcePathText();
    const std::string destinationPath = window.destinationPathText();

    if (!files.isCopyableSource(source)) {
        window.showError(messages::kSourceMissing);
        return endedWith(Outcome::SourceMissing);
    }
    Destination destination(destinationPath);
    if (source == destinationPath || files.isSameFile(source, destination)) {
        window.showError(messages::kSameFile);
        return endedWith(Outcome::SameFile);
    }
    if (const auto ended = makeRoomForDestination(window, files, destination)) return endedWith(*ended);
    refreshSourceSize(window, files, source, sourceFileSize);
    return {TransferRequest{std::move(source), std::move(destination)}, Outcome::Copied};
}

Measurement measureTransfer(FileSystem& files, Clock& clock, const TransferRequest& request,
                            const CopyControl& control) {
    files.dropCachedPages(request.source);
    Measurement measurement;
    const auto start = std::chrono::steady_clock::now();
    const double t0 = clock.nowDays();
    measurement.copy = files.copyFile(request.source, request.destination, control);
    const double t1 = clock.nowDays();
    measurement.elapsed = std::chrono::steady_clock::now() - start;
    measurement.seconds = (t1 - t0) * 3600 * 24;
    if (measurement.seconds < 0) measurement.seconds = 0;
    return measurement;
}

Outcome reportTransfer(MainWindowState& window, const Measurement& measurement, double sourceFileSize) {
    const CopyResult& copy = measurement.copy;
    if (copy.failedStep == CopyStep::Stopped) return Outcome::Stopped;  // the program is ending
    const double seconds = measurement.seconds;
    window.setTimeText(timeText(seconds));
    if (!copy.copied) {
        // The rate of what did reach the destination, not of the whole source over part of the time.
        const double bits = double(copy.bytes) * 8;
        window.setRateText(bits == 0 ? rateText(0) : seconds == 0 ? messages::kInfiniteRate : rateText(bits / seconds));
        window.showError(messages::kCopyFailed);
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
                      MeasureRunner& runner) {
    Preparation prepared = prepareTransfer(window, files, sourceFileSize);
    if (!prepared.request) return {prepared.outcome, std::nullopt};
    const TransferRequest& request = *prepared.request;

    StartButtonDisabled disabled(window);
    const Measurement measurement =
        runner.run([&](const CopyControl& control) { return measureTransfer(files, clock, request, control); });
    disabled.enable();
    return {reportTransfer(window, measurement, sourceFileSize), measurement};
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
    }
    return "?";
}

}  // namespace measure

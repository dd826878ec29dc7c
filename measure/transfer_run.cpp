#include "measure/transfer_run.h"

#include "measure/amount_text.h"
#include "measure/messages.h"

namespace measure {
namespace {

// Clears the way for the destination; false when the run must stop here.
bool makeRoomForDestination(MainWindowState& window, FileSystem& files, const std::string& destination) {
    if (!files.isExistingFile(destination)) return true;
    if (window.askOverwrite(messages::kOverwriteQuestion) != Answer::Yes) return false;
    files.clearAttributes(destination);
    if (!files.deleteFile(destination)) {
        window.showError(messages::kDeleteFailed);
        return false;
    }
    return true;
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

void runTransfer(MainWindowState& window, FileSystem& files, Clock& clock, double& sourceFileSize) {
    const std::string source = window.sourcePathText();
    const std::string destination = window.destinationPathText();

    if (!files.isCopyableSource(source)) {
        window.showError(messages::kSourceMissing);
        return;
    }
    if (source == destination || files.isSameFile(source, destination)) {
        window.showError(messages::kSameFile);
        return;
    }
    if (!makeRoomForDestination(window, files, destination)) return;
    refreshSourceSize(window, files, source, sourceFileSize);

    StartButtonDisabled disabled(window);
    files.dropCachedPages(source);
    const double t0 = clock.nowDays();
    const bool copied = files.copyFile(source, destination).copied;
    const double t1 = clock.nowDays();
    disabled.enable();

    double seconds = (t1 - t0) * 3600 * 24;
    if (seconds < 0) seconds = 0;
    window.setTimeText(timeText(seconds));
    if (seconds == 0) {
        window.setRateText(messages::kInfiniteRate);
        window.showError(messages::kZeroTime);
    } else {
        window.setRateText(rateText(sourceFileSize * 8 / seconds));
    }
    if (!copied) window.showError(messages::kCopyFailed);
}

}  // namespace measure

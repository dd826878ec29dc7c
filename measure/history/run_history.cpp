/*
 * Opens the history lazily and passes runs through it. Both public methods reach the store through
 * history(), which tries to open it once and remembers the result, good or bad. keep() compares a
 * run before recording it and reports failures in the returned Kept instead of throwing them
 * itself.
 */
#include "measure/history/run_history.h"

#include <utility>

#include <unistd.h>

#include "measure/run/stop_signals.h"
#include "measure/text/messages.h"

namespace measure {

std::string hostName() {
    // Zero-filled and passed one byte short, so the name is terminated even if gethostname cuts it
    // off.
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

RunHistory::RunHistory(std::optional<std::string> path, std::string host, std::string version)
    : path_(std::move(path)), host_(std::move(host)), version_(std::move(version)) {}

// The returned pointer is into history_, so it lasts as long as this object. After a failure it is
// null on each later call, with the reason in openError_.
History* RunHistory::history() {
    if (!opened_) {
        // Set before the attempt, so that a failed open is not tried again for the next run.
        opened_ = true;
        if (!path_) {
            openError_ = messages::kHistoryNoHome;
        } else {
            auto opened = History::open(*path_);
            if (auto* history = std::get_if<History>(&opened)) history_.emplace(std::move(*history));
            else openError_ = std::get<std::string>(opened);
        }
    }
    return history_ ? &*history_ : nullptr;
}

std::optional<Comparison> RunHistory::compareWithEarlier(const RunRecord& run) {
    if (!run.measurement || run.outcome != Outcome::Copied) return std::nullopt;
    History* history = this->history();
    if (!history) return std::nullopt;  // said when the run is kept
    return compare(history->sameDrives(endKey(run.sourceDrive), endKey(run.destinationDrive), run.bytes()),
                   run.elapsedBitsPerSecond());
}

Kept RunHistory::keep(const RunRecord& run, const std::string& sourcePath, const std::string& destinationPath) {
    Kept kept;
    if (!run.measurement) return kept;  // the runs that began copying
    kept.looked = true;
    // A write past ulimit -f fails as a write, and is said, instead of ending the program.
    const WriteSignalsIgnored writeErrorsInstead;
    History* history = this->history();
    if (!history) {
        kept.error = openError_;
        // exchange returns the old flag: false at the first failure, so sayError is true, then
        // true, so sayError is false. The error itself is filled in both times.
        kept.sayError = !std::exchange(openErrorSaid_, true);  // once: every later run would say the same
        return kept;
    }
    // Must come before record(), or the run would be among the earlier copies it is compared with.
    kept.comparison = compareWithEarlier(run);
    const auto recorded = history->record(
        run, {.host = host_, .version = version_, .sourcePath = sourcePath, .destinationPath = destinationPath});
    if (const auto* id = std::get_if<std::int64_t>(&recorded)) {
        kept.id = *id;
    } else {
        kept.error = std::get<std::string>(recorded);
        kept.sayError = true;
    }
    return kept;
}

}  // namespace measure

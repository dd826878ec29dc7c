#include "measure/history/run_history.h"

#include <unistd.h>

#include "measure/run/stop_signals.h"
#include "measure/text/messages.h"

namespace measure {

std::string hostName() {
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

RunHistory::RunHistory(std::optional<std::string> path, std::string host, std::string version)
    : path_(std::move(path)), host_(std::move(host)), version_(std::move(version)) {}

History* RunHistory::history(Kept& kept) {
    if (!opened_) {
        opened_ = true;
        if (!path_) {
            openError_ = messages::kHistoryNoHome;
        } else {
            auto opened = History::open(*path_);
            if (auto* history = std::get_if<History>(&opened)) history_.emplace(std::move(*history));
            else openError_ = std::get<std::string>(opened);
        }
        kept.sayError = openError_.has_value();
    }
    kept.error = openError_;
    return history_ ? &*history_ : nullptr;
}

Kept RunHistory::keep(const RunRecord& run, const std::string& sourcePath, const std::string& destinationPath) {
    Kept kept;
    if (!run.measurement) return kept;  // the runs that began copying
    kept.looked = true;
    // A write past ulimit -f fails as a write, and is said, instead of ending the program.
    const WriteSignalsIgnored writeErrorsInstead;
    History* history = this->history(kept);
    if (!history) return kept;
    if (run.outcome == Outcome::Copied)
        kept.comparison = compare(history->sameDrives(endKey(run.sourceDrive), endKey(run.destinationDrive), run.bytes()),
                                  run.elapsedBitsPerSecond());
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

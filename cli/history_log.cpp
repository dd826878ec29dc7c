#include "cli/history_log.h"

#include "measure/history/history_file.h"
#include "measure/text/messages.h"

namespace cli {

HistoryLog::HistoryLog(const Options& options) : options_(options) {
    if (options.noHistory) return;
    path_ = options.historyFile.empty() ? measure::defaultHistoryPath() : std::optional(options.historyFile);
    history_.emplace(path_, measure::hostName(), TRANSFER_SPEED_VERSION);
}

std::vector<std::string> HistoryLog::comparison(const measure::RunRecord& run) {
    if (!history_) return {};
    const auto comparison = history_->compareWithEarlier(run);
    return comparison ? measure::comparisonLines(*comparison) : std::vector<std::string>{};
}

void HistoryLog::keep(const measure::RunRecord& run, Terminal& terminal) {
    if (!history_) return;
    measure::Kept kept = history_->keep(run, options_.source, options_.destination);
    if (!kept.looked) return;
    if (kept.sayError) terminal.showNote(measure::messages::kHistoryFailed + *kept.error);
    last_ = std::move(kept);
}

nlohmann::ordered_json HistoryLog::json() const {
    using json = nlohmann::ordered_json;
    if (!history_ || !last_.looked) return nullptr;
    json object = {{"recorded", last_.id.has_value()},
                   {"id", last_.id ? json(*last_.id) : json(nullptr)},
                   {"error", last_.id || !last_.error ? json(nullptr) : json(*last_.error)},
                   {"previous", nullptr},
                   {"same_drives", nullptr}};
    if (const auto& comparison = last_.comparison; comparison && comparison->previous) {
        object["previous"] = {{"id", comparison->previous->id},
                              {"at", comparison->previous->atUtc},
                              {"bits_per_second", comparison->previous->bitsPerSecond},
                              {"change_percent", comparison->changePercent}};
        object["same_drives"] = {{"runs", comparison->runs},
                                 {"median_bps", comparison->median},
                                 {"min_bps", comparison->minimum},
                                 {"max_bps", comparison->maximum}};
    }
    return object;
}

}  // namespace cli

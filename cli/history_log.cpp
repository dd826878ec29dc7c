/*
 * Does the command's history work on the runner, so that a stop can leave it unfinished. Each
 * piece of work gets shared copies of what it reads and hands its result back through a shared
 * pointer. keep() gathers the ids that seriesComparison() passes on, and json() reports what these
 * two left in last_ and series_, so they are called in that order. Once work has been left, no
 * more is started.
 */
#include "cli/history_log.h"

#include "cli/cli_texts.h"
#include "measure/history/history_file.h"
#include "measure/run/transfer_run.h"
#include "measure/text/messages.h"

namespace cli {
namespace {

// The run as the history's thread holds it: a discarded copy is let go of by the command alone.
std::shared_ptr<const measure::RunRecord> heldRun(const measure::RunRecord& run) {
    // A copy of its own also lets work that was left go on reading after the caller's record is
    // gone.
    auto held = std::make_shared<measure::RunRecord>(run);
    held->letGoOfDiscarded();
    return held;
}

}  // namespace

HistoryLog::HistoryLog(const MeasureOptions& options, Runner& runner) : options_(options), runner_(runner) {
    // history_ stays null here, and the comparisons, keep() and json() take that as nothing to do.
    if (options.noHistory) return;
    path_ = options.historyFile.empty() ? measure::defaultHistoryPath() : std::optional(options.historyFile);
    history_ = std::make_shared<measure::RunHistory>(path_, measure::hostName(), TRANSFER_SPEED_VERSION);
}

// The work done, or left at a stop: the run it was for is then said to be not kept.
bool HistoryLog::performed(const std::function<void()>& work) {
    if (runner_.performLeavable(work)) return true;
    left_ = true;
    // Replaces the result of an earlier run too, so json() then gives this error with a null id.
    last_ = {.looked = true, .error = texts::kHistoryLeftAtStop};
    return false;
}

std::optional<measure::KeptFiles> HistoryLog::files() {
    // An answer found before a stop is still given after it; without a path the answer is an empty
    // set, while nullopt means the look itself was left.
    if (files_ || !path_) return files_ ? files_ : std::optional(measure::KeptFiles{});
    if (left_) return std::nullopt;
    // Shared with the work, not a local taken by reference: work that was left may still write
    // here after this method has returned.
    auto looked = std::make_shared<measure::KeptFiles>();
    if (!performed([looked, path = *path_] { *looked = measure::historyFilesOf(path); })) return std::nullopt;
    files_ = std::move(*looked);
    return files_;
}

std::vector<std::string> HistoryLog::comparison(const measure::RunRecord& run) {
    // Runs of a repeated measurement are compared together, in seriesComparison().
    if (!history_ || left_ || options_.repeat > 1 || !measure::RunHistory::comparable(run)) return {};
    auto comparison = std::make_shared<std::optional<measure::Comparison>>();
    if (!performed([history = history_, held = heldRun(run), comparison] {
            *comparison = history->compareWithEarlier(*held);
        }))
        return {};
    return *comparison ? measure::comparisonLines(**comparison) : std::vector<std::string>{};
}

std::vector<std::string> HistoryLog::seriesComparison(const std::vector<measure::RunRecord>& runs) {
    if (!history_ || left_ || runs.empty()) return {};
    auto comparison = std::make_shared<std::optional<measure::Comparison>>();
    auto held = std::make_shared<std::vector<measure::RunRecord>>();
    for (const measure::RunRecord& run : runs) held->push_back(*heldRun(run));
    if (!performed([history = history_, held, kept = keptIds_, comparison] {
            *comparison = history->compareSeries(*held, kept);
        }))
        return {};
    // Kept for json(), which reads it in place of the last run's comparison when the run is
    // repeated.
    series_ = *comparison;
    return series_ ? measure::comparisonLines(*series_) : std::vector<std::string>{};
}

void HistoryLog::keep(const measure::RunRecord& run, Terminal& terminal) {
    if (!history_ || left_ || !measure::RunHistory::keeps(run)) return;
    auto kept = std::make_shared<measure::Kept>();
    const measure::TransferPaths paths = measure::copiedPaths({options_.source, options_.destination}, run.ends);
    if (!performed([history = history_, held = heldRun(run), kept, paths] {
            *kept = history->keep(*held, paths.source, paths.destination);
        }))
        return;
    if (kept->sayError) terminal.showNote(measure::historyNote(*kept));
    if (kept->id) keptIds_.push_back(*kept->id);
    // Moved last, since the note and the id are read from it first. Each kept run overwrites the
    // one before, so json() speaks of the latest.
    last_ = std::move(*kept);
}

nlohmann::ordered_json HistoryLog::json() const {
    using json = nlohmann::ordered_json;
    if (!history_ || !last_.looked) return nullptr;
    json object = {{"recorded", last_.id.has_value()},
                   {"id", last_.id ? json(*last_.id) : json(nullptr)},
                   {"error", last_.error ? json(*last_.error) : json(nullptr)},
                   {"previous", nullptr},
                   {"same_drives", nullptr}};
    const std::optional<measure::Comparison>& comparison = options_.repeat > 1 ? series_ : last_.comparison;
    if (comparison && comparison->previous) {
        // An earlier run without a shown speed appears as 0 bits per second, not as null.
        object["previous"] = {{"id", comparison->previous->id},
                              {"at", comparison->previous->atUtc},
                              {"bits_per_second", comparison->previous->figures.shownBitsPerSecond.value_or(0)},
                              {"change_percent", comparison->changePercent}};
        object["same_drives"] = {{"runs", comparison->runs},
                                 {"median_bps", comparison->median},
                                 {"min_bps", comparison->minimum},
                                 {"max_bps", comparison->maximum}};
    }
    return object;
}

}  // namespace cli

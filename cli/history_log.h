#pragma once
// The command's use of the history of runs (measure/history/run_history.h): the comparison
// lines of each run kept, what could not be kept said on standard error, and the JSON's history.
// The history's work runs through the runner, where a stop can leave it (Runner::performLeavable).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/options.h"
#include "cli/signal_runner.h"
#include "cli/terminal.h"
#include "measure/copy/run_files.h"
#include "measure/history/run_history.h"

namespace cli {

class HistoryLog {
public:
    HistoryLog(const MeasureOptions& options, Runner& runner);

    // How a copy compares with the earlier ones on the same drives, as lines; none where there
    // is nothing to compare it with, nor for a run of a series (--repeat), which is compared as
    // a whole once it is done.
    std::vector<std::string> comparison(const measure::RunRecord& run);
    // How the series' copies (`runs`) compare, as their summary's median run, with the runs kept
    // before the series, as lines; the JSON's history says the same.
    std::vector<std::string> seriesComparison(const std::vector<measure::RunRecord>& runs);
    // The run kept, once all its steps are done; a failure goes to the terminal.
    void keep(const measure::RunRecord& run, Terminal& terminal);
    // A stop came while the history was at work: it was left there, the run not kept, and the
    // history is not touched again.
    bool left() const { return left_; }

    // Where the runs are kept: nothing with --no-history, or where no home can be found.
    const std::optional<std::string>& path() const { return path_; }
    // The history's file and side files, looked at once (its folder may be one that stopped
    // answering) and kept for every later look: none without a history; nothing where a stop
    // came first, which leaves the history as the other steps do.
    std::optional<measure::KeptFiles> files();

    // For the JSON: null with --no-history or no run kept, else whether the last run was kept,
    // its number or why not, and its comparison (of a series, the series').
    nlohmann::ordered_json json() const;

private:
    bool performed(const std::function<void()>& work);

    const MeasureOptions& options_;
    std::optional<std::string> path_;
    Runner& runner_;
    // Shared with the history's thread, which may be left with it.
    std::shared_ptr<measure::RunHistory> history_;
    bool left_ = false;
    std::optional<measure::KeptFiles> files_;
    measure::Kept last_;
    std::vector<std::int64_t> keptIds_;  // of the runs this command kept
    std::optional<measure::Comparison> series_;
};

}  // namespace cli

#pragma once
// The command's use of the history of runs (measure/history/run_history.h): the comparison
// lines of each run kept, what could not be kept said on standard error, and the JSON's history.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/options.h"
#include "cli/terminal.h"
#include "measure/history/run_history.h"

namespace cli {

class HistoryLog {
public:
    explicit HistoryLog(const Options& options);

    // How a copy compares with the earlier ones on the same drives, as lines; none where there
    // is nothing to compare it with.
    std::vector<std::string> comparison(const measure::RunRecord& run);
    // The run kept, once all its steps are done; a failure goes to the terminal.
    void keep(const measure::RunRecord& run, Terminal& terminal);

    // Where the runs are kept: nothing with --no-history, or where no home can be found.
    const std::optional<std::string>& path() const { return path_; }

    // For the JSON: null with --no-history or no run kept, else whether the last run was kept,
    // its number or why not, and its comparison.
    nlohmann::ordered_json json() const;

private:
    const Options& options_;
    std::optional<std::string> path_;
    std::optional<measure::RunHistory> history_;
    measure::Kept last_;
};

}  // namespace cli

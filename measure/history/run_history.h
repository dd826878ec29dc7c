#pragma once
// One front end's use of the history: opened once, at the first run to keep; each run that
// began copying compared with the earlier copies on the same drives, then kept. What fails is
// said by the front end, once for a history that cannot be opened, and changes nothing else.
#include <optional>
#include <string>

#include "measure/history/comparison.h"
#include "measure/history/history.h"

namespace measure {

struct Kept {
    bool looked = false;                 // the run was one to keep
    std::optional<Comparison> comparison;
    std::optional<std::int64_t> id;      // its number in the history, where kept
    std::optional<std::string> error;    // why not
    bool sayError = false;               // the error is new: the front end says it
};

class RunHistory {
public:
    // `path`: nothing where no history is kept (no home to keep it in: that is said at the first run).
    RunHistory(std::optional<std::string> path, std::string host, std::string version);

    // How a copy compares with the earlier ones on the same drives, before it is kept (so that a
    // front end may say it before the steps after the copy); nothing for a run that did not copy.
    std::optional<Comparison> compareWithEarlier(const RunRecord& run);
    // Runs refused or declined before the copy, and runs stopped before it, are not kept.
    Kept keep(const RunRecord& run, const std::string& sourcePath, const std::string& destinationPath);

private:
    History* history();

    std::optional<std::string> path_;
    std::string host_, version_;
    std::optional<History> history_;
    bool opened_ = false;
    std::optional<std::string> openError_;
    bool openErrorSaid_ = false;
};

// This machine's name, for the runs it keeps.
std::string hostName();

}  // namespace measure

#pragma once
// One front end's use of the history: opened once, at the first run to keep; each run that
// moved data compared with the earlier copies on the same drives, then kept. Nothing of it
// throws: a history that fails at any step (open, the comparison's read, the write) is an error
// in what it returns, for the front end to say once, and changes nothing else of the run.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "measure/history/comparison.h"
#include "measure/history/history.h"

namespace measure {

struct Kept {
    bool looked = false;  // the run was one to keep
    std::optional<Comparison> comparison{};
    std::optional<std::int64_t> id{};    // its number in the history, where kept
    std::optional<std::string> error{};  // why not, or why it could not be compared
    bool unread = false;                 // the error is the comparison's: the run is kept all the same
    bool sayError = false;               // the error is new: the front end says it
};

// The line a front end says for a kept run's error.
std::string historyNote(const Kept& kept);

class RunHistory {
public:
    // `path`: nothing where no history is kept (no home to keep it in: that is said at the first run).
    RunHistory(std::optional<std::string> path, std::string host, std::string version);

    // A run is kept when its copy moved data or failed while moving it: not one refused or
    // declined before the copy, nor one whose copy ended before its file was made (a missing
    // folder, a name that cannot be made), nor one stopped before a byte moved.
    static bool keeps(const RunRecord& run);
    // A complete copy, which the earlier ones are compared with.
    static bool comparable(const RunRecord& run);

    // How a copy compares with the earlier ones on the same drives, before it is kept (so that a
    // front end may say it before the steps after the copy); nothing for a run that did not copy,
    // or where the history cannot be read (said when the run is kept). The runs `leftOut` names
    // are not compared with.
    std::optional<Comparison> compareWithEarlier(const RunRecord& run, const std::vector<std::int64_t>& leftOut = {});
    // A series of copies (`runs`, those that copied) compared once, by its median run as its
    // summary names it, with the runs before it: its own, `kept` (their numbers as kept), are left
    // out, so that no run of a series is compared with another of it.
    std::optional<Comparison> compareSeries(const std::vector<RunRecord>& runs, const std::vector<std::int64_t>& kept);
    Kept keep(const RunRecord& run, const std::string& sourcePath, const std::string& destinationPath);

private:
    History* history();
    bool newError(const std::string& error) { return said_.insert(error).second; }

    std::optional<std::string> path_;
    std::string host_, version_;
    std::optional<History> history_;
    bool opened_ = false;
    std::optional<std::string> openError_;
    std::optional<std::string> readError_;  // of the last comparison
    std::set<std::string> said_;            // each error once: every later run would say the same
};

// How a copy of `shownBitsPerSecond` compares with `earlier`, as History::sameDrives gives them;
// nothing where there are none.
std::optional<Comparison> compareWith(const std::vector<EarlierRun>& earlier, double shownBitsPerSecond);

// This machine's name, for the runs it keeps.
std::string hostName();

}  // namespace measure

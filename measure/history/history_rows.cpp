#include "measure/history/history_rows.h"

#include "measure/history/comparison.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {

namespace {

// An end as the table names it: its drive, or where it has none its path, from the run's folder
// where the record says it.
const std::string& endText(const std::string& drive, const std::string& absolute, const std::string& path) {
    return !drive.empty() ? drive : !absolute.empty() ? absolute : path;
}

}  // namespace

std::vector<std::string> historyRow(const StoredRun& run) {
    const std::string source = endText(run.sourceDrive, run.sourceAbsolute, run.sourcePath),
                      destination = endText(run.destinationDrive, run.destinationAbsolute, run.destinationPath);
    // The rates the run printed, on the shown clock; a copy that did not complete has none, also
    // where its course had two phases before it ended.
    const bool complete = run.outcome == Outcome::Copied;
    const std::optional<double> shownSustained = run.figures.shownSustainedBitsPerSecond();
    if (run.damaged) return {std::to_string(run.id), localTimeText(run.atUtc), source, destination, "", "", "",
                             messages::kHistoryDamaged};
    return {std::to_string(run.id),
            localTimeText(run.atUtc),
            source,
            destination,
            // A folder's size with its count: a tree's rate means little without it.
            run.figures.tree ? treeSizeText(run.figures.tree->files, double(run.figures.bytes))
                             : sizeText(double(run.figures.bytes)),
            complete && run.figures.shownBitsPerSecond ? rateText(*run.figures.shownBitsPerSecond) : std::string("-"),
            complete && shownSustained ? rateText(*shownSustained) : std::string("-"),
            outcomeText(run.outcome)};
}

const char* outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Copied: return messages::kHistoryCopied;
    case Outcome::Stopped: return messages::kHistoryStopped;
    case Outcome::ZeroTime: return messages::kHistoryZeroTime;
    case Outcome::Mismatch: return messages::kHistoryMismatch;
    default: return messages::kHistoryFailedRun;
    }
}

}  // namespace measure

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
    if (run.damaged) return {std::to_string(run.id), localTimeText(run.atUtc), source, destination, "", "", "",
                             messages::kHistoryDamaged};
    return {std::to_string(run.id),
            localTimeText(run.atUtc),
            source,
            destination,
            sizeText(double(run.bytes)),
            run.outcome == "copied" ? rateText(run.bitsPerSecond) : std::string("-"),
            run.sustainedBitsPerSecond ? rateText(*run.sustainedBitsPerSecond) : std::string("-"),
            outcomeText(run.outcome)};
}

const char* outcomeText(const std::string& outcome) {
    if (outcome == "copied") return messages::kHistoryCopied;
    if (outcome == "stopped") return messages::kHistoryStopped;
    if (outcome == "zero time") return messages::kHistoryZeroTime;
    if (outcome == "verify failed") return messages::kHistoryMismatch;
    return messages::kHistoryFailedRun;
}

}  // namespace measure

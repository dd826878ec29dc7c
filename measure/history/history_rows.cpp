/*
 * Turns a stored run into display texts, one per column. historyRow formats the figures and leaves
 * the wording of the outcome to outcomeText.
 */
#include "measure/history/history_rows.h"

#include "measure/history/comparison.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {

std::vector<std::string> historyRow(const StoredRun& run) {
    return {std::to_string(run.id),
            localTimeText(run.atUtc),
            run.sourceDrive.empty() ? run.sourcePath : run.sourceDrive,
            run.destinationDrive.empty() ? run.destinationPath : run.destinationDrive,
            sizeText(double(run.bytes)),
            run.outcome == "copied" ? rateText(run.bitsPerSecond) : std::string("-"),
            run.sustainedBitsPerSecond ? rateText(*run.sustainedBitsPerSecond) : std::string("-"),
            outcomeText(run.outcome)};
}

// Matches the stored text exactly; a text not listed here reads as a failed run.
const char* outcomeText(const std::string& outcome) {
    if (outcome == "copied") return messages::kHistoryCopied;
    if (outcome == "stopped") return messages::kHistoryStopped;
    if (outcome == "zero time") return messages::kHistoryZeroTime;
    if (outcome == "verify failed") return messages::kHistoryMismatch;
    return messages::kHistoryFailedRun;
}

}  // namespace measure

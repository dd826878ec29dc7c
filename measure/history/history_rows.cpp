#include "measure/history/history_rows.h"

#include <charconv>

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

// An end's path from the run's folder, where the history kept it; else as typed.
const std::string& pathText(const std::string& absolute, const std::string& path) {
    return !absolute.empty() ? absolute : path;
}

// A figure as a plain number, as short as reads back to the same double; blank for none.
std::string number(const std::optional<double>& value) {
    if (!value) return {};
    char text[400];  // room for any double in fixed notation
    const auto [end, failed] = std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed);
    return failed == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace

std::vector<std::string> historyRow(const StoredRun& run) {
    const std::string source = endText(run.sourceDrive, run.sourceAbsolute, run.sourcePath),
                      destination = endText(run.destinationDrive, run.destinationAbsolute, run.destinationPath);
    // The rates the run printed, on the shown clock; a copy that did not complete has none, also
    // where its course had two phases before it ended.
    const bool complete = run.outcome == Outcome::Copied;
    const std::optional<double> shownSustained = run.figures.shownSustainedBitsPerSecond();
    if (run.damaged)
        return {std::to_string(run.id),   localTimeText(run.atUtc), source, destination, "", "", "",
                messages::kHistoryDamaged};
    return {std::to_string(run.id), localTimeText(run.atUtc), source, destination,
            // A folder's size with its count: a tree's rate means little without it.
            run.figures.tree ? treeSizeText(run.figures.tree->files, double(run.figures.bytes))
                             : sizeText(double(run.figures.bytes)),
            complete && run.figures.shownBitsPerSecond ? rateText(*run.figures.shownBitsPerSecond) : std::string("-"),
            complete && shownSustained ? rateText(*shownSustained) : std::string("-"), outcomeText(run.outcome)};
}

std::vector<std::string> historyListRow(const StoredRun& run) {
    std::vector<std::string> row = historyRow(run);
    const auto drive = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    row[2] = pathText(run.sourceAbsolute, run.sourcePath);
    row[3] = pathText(run.destinationAbsolute, run.destinationPath);
    row.push_back(drive(run.sourceDrive));
    row.push_back(drive(run.destinationDrive));
    return row;
}

std::vector<std::string> historyRawFields(const StoredRun& run) {
    const RunFigures& figures = run.figures;
    std::vector<std::string> fields;
    if (run.damaged)
        fields.assign(5, "");
    else
        fields = {std::to_string(figures.bytes), number(figures.seconds), number(figures.bitsPerSecond),
                  number(figures.sustainedBitsPerSecond()),
                  figures.tree ? std::to_string(figures.tree->files) : std::string()};
    fields.push_back(pathText(run.sourceAbsolute, run.sourcePath));
    fields.push_back(pathText(run.destinationAbsolute, run.destinationPath));
    return fields;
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

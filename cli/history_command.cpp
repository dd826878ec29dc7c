#include "cli/history_command.h"

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <sys/stat.h>

#include <fcntl.h>

#include "cli/cli_texts.h"
#include "cli/history_log.h"
#include "cli/json_report.h"
#include "cli/terminal.h"
#include "measure/copy/failure_detail.h"
#include "measure/history/comparison.h"
#include "measure/history/drive_keys.h"
#include "measure/history/history.h"
#include "measure/history/history_file.h"
#include "measure/history/history_rows.h"
#include "measure/history/stored_record.h"
#include "measure/report/record_json.h"
#include "measure/text/amount_text.h"
#include "measure/text/error_reason.h"
#include "measure/text/messages.h"
#include "measure/text/shell_quoted.h"

namespace cli {
namespace {

using json = nlohmann::ordered_json;

// The display width of UTF-8 text on a terminal: two columns for the wide characters of Japanese.
std::size_t columns(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // The first byte of a UTF-8 character tells its length. Those of three or four bytes count
        // as two columns: "a速" is four bytes long but gives 1 + 2 = 3. The text must be valid
        // UTF-8, since the bytes that follow are skipped unread.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        at += length;
    }
    return width;
}

// The bytes as they are, in CSV's quotes where a field holds a separator, a quote or a line break.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void printTable(std::ostream& out, const std::vector<measure::StoredRun>& runs) {
    std::vector<std::vector<std::string>> rows{
        std::vector<std::string>(std::begin(texts::kHistoryColumns), std::end(texts::kHistoryColumns))};
    // A run a line, wherever the table goes: a name with control characters in $'…'.
    for (const measure::StoredRun& run : runs) {
        std::vector<std::string> row = measure::historyRow(run);
        for (std::string& field : row) field = measure::shellQuoted(field);
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], columns(row[column]));
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size()) line += std::string(widths[column] - columns(row[column]) + 2, ' ');
        }
        out << line << '\n';
    }
    out << std::flush;
}

json runJson(const measure::StoredRun& run) {
    json object = {{"id", run.id}, {"at", run.atUtc}};
    putPath(object, "source", run.sourcePath);
    putPath(object, "destination", run.destinationPath);
    if (!run.sourceAbsolute.empty()) putPath(object, "source_absolute", run.sourceAbsolute);
    if (!run.destinationAbsolute.empty()) putPath(object, "destination_absolute", run.destinationAbsolute);
    // A folder's run: the count it is compared by; null for a file's.
    object["files"] = run.figures.tree ? json(run.figures.tree->files) : json(nullptr);
    object["damaged"] = run.damaged.has_value();
    if (run.damaged) object["damage"] = *run.damaged;
    // The record as the run's own JSON said it, made again from what the history kept.
    json record = run.record ? measure::recordJson(measure::storedRecord(run)) : json(nullptr);
    if (record.is_object()) record.erase("samples");  // beside it, as stored
    object["record"] = record;
    json samples = json::array();
    for (const measure::CoursePoint& point : run.course) samples.push_back({point.seconds, point.bytes});
    object["samples"] = samples;
    return object;
}

// --forget of numbers that are no run's: each said once, in the order given.
void sayNotThere(Terminal& terminal, std::vector<std::int64_t> ids) {
    std::string listed;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (std::find(ids.begin(), ids.begin() + i, ids[i]) != ids.begin() + i) continue;
        listed += (listed.empty() ? "" : ", ") + std::to_string(ids[i]);
    }
    terminal.showError(texts::kForgetNotThere + listed);
}

}  // namespace

int historyCommand(const HistoryOptions& options, Console& console, measure::FileSystem& files) {
    Terminal terminal(console, options.yes);
    const std::optional<std::string> path =
        options.historyFile.empty() ? measure::defaultHistoryPath() : std::optional(options.historyFile);
    if (!path) {
        terminal.showError(std::string(measure::messages::kHistoryFailed) + measure::messages::kHistoryNoHome);
        return 1;
    }
    // Looking makes nothing: without a file there is nothing to list or delete.
    struct stat status {};
    if (::lstat(path->c_str(), &status) != 0 && errno == ENOENT) {
        if (!options.forget.empty()) {
            sayNotThere(terminal, {options.forget.begin(), options.forget.end()});
            return 1;
        }
        if (options.json)
            console.out << jsonText({{"runs", json::array()}}) << std::endl;
        else if (!options.csv)
            console.err << texts::kNoRuns << std::endl;
        return 0;
    }
    // Listing only reads: it works on a full disk, and writes nothing beside the file.
    const bool forgetting = options.forgetAll || !options.forget.empty();
    measure::Result<measure::History> opened =
        forgetting ? measure::History::open(*path) : measure::History::openForReading(*path);
    const auto failed = [&](const std::string& why) {
        terminal.showError(measure::messages::kHistoryFailed + why);
        return 1;
    };
    if (!opened) return failed(opened.error());
    measure::History& history = *opened;

    if (forgetting) {
        std::vector<std::int64_t> kept, missing;  // the numbers given, of runs the history holds or not
        for (const std::int64_t id : options.forget) {
            if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
            if (std::find(missing.begin(), missing.end(), id) != missing.end()) continue;
            const auto found = history.find(id);
            if (!found) return failed(found.error());
            (*found ? kept : missing).push_back(id);
        }
        // A number that is no run's is said, and the command fails for it; the others are still
        // asked about, as rm deletes what it finds.
        if (!missing.empty()) sayNotThere(terminal, missing);
        std::size_t count = kept.size();
        if (options.forgetAll) {
            const auto all = history.last(std::numeric_limits<unsigned>::max());
            if (!all) return failed(all.error());
            count = all->size();
        }
        const int status = missing.empty() ? 0 : 1;
        if (!options.forgetAll && kept.empty()) return status;
        if (terminal.ask(std::to_string(count) + texts::kForgetQuestion, texts::kCannotAskForget) !=
            measure::Answer::Yes)
            return 1;
        const measure::Result<int> deleted = options.forgetAll ? history.forgetAll() : history.forget(kept);
        if (!deleted) return failed(deleted.error());
        console.err << *deleted << texts::kForgotten << std::endl;
        return status;
    }

    const measure::DriveKeys under = measure::driveKeysUnder(options.drivePaths, files);
    if (under.error) {
        console.err << texts::kCannotLookAtDrive << errorName(console, under.unreadable) << '\n'
                    << measure::errorReason(under.error) << std::endl;
        return 1;
    }
    const measure::Result<std::vector<measure::StoredRun>> listed = history.last(options.limit, under.keys);
    if (!listed) return failed(listed.error());
    const std::vector<measure::StoredRun>& runs = *listed;
    if (options.json) {
        json shown = json::array();
        for (const measure::StoredRun& run : runs) shown.push_back(runJson(run));
        console.out << jsonText({{"runs", shown}}) << std::endl;
    } else if (options.csv) {
        std::string header;
        // The table's columns first, as they always were; then the same run's figures as numbers
        // and its paths, for a script.
        for (const char* column : texts::kHistoryColumns) header += (header.empty() ? "" : ",") + std::string(column);
        for (const char* column : texts::kHistoryRawColumns) header += "," + std::string(column);
        console.out << header << '\n';
        for (const measure::StoredRun& run : runs) {
            std::string line;
            std::vector<std::string> fields = measure::historyRow(run);
            for (std::string& raw : measure::historyRawFields(run)) fields.push_back(std::move(raw));
            // On a terminal quoted as the table is; into a file, the bytes as stored.
            for (const std::string& field : fields)
                line +=
                    (line.empty() ? "" : ",") + csvField(console.outIsTerminal ? measure::shellQuoted(field) : field);
            console.out << line << '\n';
        }
        console.out << std::flush;
    } else if (runs.empty()) {
        console.err << texts::kNoRuns << std::endl;
    } else {
        printTable(console.out, runs);
    }
    return 0;
}

}  // namespace cli

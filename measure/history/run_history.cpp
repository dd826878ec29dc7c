#include "measure/history/run_history.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <unistd.h>

#include "measure/run/run_figures.h"
#include "measure/system/stop_signals.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

// Runs a step beside the history (the comparison of what it read): what it threw, or nothing.
template <class Step>
std::optional<std::string> failureOf(Step step) {
    try {
        step();
        return std::nullopt;
    } catch (const std::exception& failure) {
        return std::string(failure.what());
    } catch (...) {
        return std::string(messages::kHistoryUnknownFailure);
    }
}

}  // namespace

std::optional<Comparison> compareWith(const std::vector<EarlierRun>& earlier, double shownBitsPerSecond) {
    std::vector<double> rates;
    rates.reserve(earlier.size());
    for (const EarlierRun& run : earlier) rates.push_back(run.shownBitsPerSecond);
    std::optional<Comparison> comparison = compareRates(rates, shownBitsPerSecond);
    if (comparison) {  // the newest, as the line names it
        StoredRun& previous = comparison->previous.emplace();
        previous.id = earlier.front().id;
        previous.atUtc = earlier.front().atUtc;
        previous.figures.shownBitsPerSecond = earlier.front().shownBitsPerSecond;
    }
    return comparison;
}

std::string hostName() {
    // Zero-filled and passed one byte short, so the name is terminated even if gethostname cuts it
    // off.
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

std::string historyNote(const Kept& kept) {
    return (kept.unread ? messages::kHistoryUnread : messages::kHistoryFailed) + kept.error.value_or("");
}

RunHistory::RunHistory(std::optional<std::string> path, std::string host, std::string version)
    : path_(std::move(path)), host_(std::move(host)), version_(std::move(version)) {}

bool RunHistory::keeps(const RunRecord& run) {
    if (!run.measurement) return false;  // refused, declined or stopped before the copy
    const CopyResult& copy = run.measurement->copy;
    switch (copy.failedStep) {
    case CopyStep::None:
    // A copy that failed on its first read or write had made its file and reached both drives:
    // it failed while moving data, which is what a failing drive looks like.
    case CopyStep::Transfer:
    case CopyStep::SourceShrank:
    case CopyStep::Flush:
    case CopyStep::Name:
    case CopyStep::CloseDestination:
    case CopyStep::Replace: return true;
    // Before the first byte: the source not opened, the file not made, no buffer to move the data
    // through, or a stop as the copy began. Only what moved first counts.
    case CopyStep::OpenSource:
    case CopyStep::SourceNotRegular:
    case CopyStep::Allocate:
    case CopyStep::CreateDestination:
    case CopyStep::IntoSource:
    case CopyStep::FreeSpace:
    case CopyStep::ReadFolder:
    case CopyStep::SourceLink:
    case CopyStep::DestinationLink:
    case CopyStep::Stopped: return copy.bytes > 0;
    }
    return false;
}

bool RunHistory::comparable(const RunRecord& run) { return run.measurement && run.outcome == Outcome::Copied; }

History* RunHistory::history() {
    if (!opened_) {
        opened_ = true;
        if (!path_) {
            openError_ = messages::kHistoryNoHome;
        } else if (Result<History> opened = History::open(*path_)) {
            history_.emplace(std::move(*opened));
        } else {
            openError_ = opened.error();
        }
    }
    return history_ ? &*history_ : nullptr;
}

std::optional<Comparison> RunHistory::compareWithEarlier(const RunRecord& run,
                                                         const std::vector<std::int64_t>& leftOut) {
    readError_.reset();
    if (!comparable(run)) return std::nullopt;
    History* history = this->history();
    if (!history) return std::nullopt;  // said when the run is kept
    // The same key at both ends, and only the figures the lines show: this run's shown rate
    // against the earlier runs' shown rates; a folder's against like folders' alone, copied with
    // as many files in flight.
    const std::optional<std::uint64_t> files = run.figures.tree ? std::optional(run.figures.tree->files) : std::nullopt;
    Result<std::vector<EarlierRun>> earlier = history->sameDrives(endKey(run.sourceDrive), endKey(run.destinationDrive),
                                                                  run.bytes(), files, run.inFlight().value_or(0));
    if (!earlier) {
        readError_ = earlier.error();
        return std::nullopt;
    }
    std::erase_if(*earlier, [&leftOut](const EarlierRun& kept) {
        return std::find(leftOut.begin(), leftOut.end(), kept.id) != leftOut.end();
    });
    std::optional<Comparison> comparison;
    readError_ = failureOf([&] { comparison = compareWith(*earlier, run.figures.shownBitsPerSecond.value_or(0)); });
    return comparison;
}

std::optional<Comparison> RunHistory::compareSeries(const std::vector<RunRecord>& runs,
                                                    const std::vector<std::int64_t>& kept) {
    const RunRecord* median = medianRun(runs);
    return median ? compareWithEarlier(*median, kept) : std::nullopt;
}

Kept RunHistory::keep(const RunRecord& run, const std::string& sourcePath, const std::string& destinationPath) {
    Kept kept;
    if (!keeps(run)) return kept;
    kept.looked = true;
    // A write past ulimit -f fails as a write, and is said, instead of ending the program.
    const WriteSignalsIgnored writeErrorsInstead;
    if (History* history = this->history()) {
        kept.comparison = compareWithEarlier(run);
        const Result<std::int64_t> recorded = history->record(
            run, {.host = host_, .version = version_, .sourcePath = sourcePath, .destinationPath = destinationPath});
        if (recorded)
            kept.id = *recorded;
        else
            kept.error = recorded.error();
        if (!kept.error && readError_) {
            kept.error = readError_;
            kept.unread = true;
        }
    } else {
        kept.error = openError_;
    }
    kept.sayError = kept.error && newError(*kept.error);
    return kept;
}

}  // namespace measure

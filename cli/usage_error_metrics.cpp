#include "cli/usage_error_metrics.h"

#include <chrono>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

#include "measure/history/history_file.h"
#include "measure/run/record_metrics.h"

namespace cli {
namespace {

void addFile(measure::RunFiles& files, const std::string& path) {
    for (const int flags : {AT_SYMLINK_NOFOLLOW, 0}) {
        struct stat status {};
        if (::fstatat(AT_FDCWD, path.c_str(), &status, flags) == 0) files.files.push_back({status.st_dev, status.st_ino});
    }
}

// Every argument that names a file, and what a link there leads to: on a command line that
// could not be parsed, any of them may be the source, the destination or the history. The
// usual history and its side files too. The option's own value is the file to write, and another
// argument that names the same file keeps it from being written.
measure::RunFiles filesNamedBy(int argc, const char* const* argv) {
    measure::RunFiles named;
    for (int at = 1; at < argc; ++at) {
        if (std::string_view(argv[at - 1]) == "--metrics") continue;  // the file itself, as the option gives it
        for (const char* side : {"", "-wal", "-shm", "-journal"}) addFile(named, argv[at] + std::string(side));
    }
    if (const auto history = measure::defaultHistoryPath())
        for (const char* side : {"", "-wal", "-shm", "-journal"}) addFile(named, *history + side);
    return named;
}

}  // namespace

std::optional<OutputFailure> writeUsageErrorMetrics(const MetricsRequest& asked, int argc, const char* const* argv) {
    std::vector<measure::MetricLabel> labels = measure::runLabels(measure::RunRecord{});
    labels.insert(labels.end(), asked.labels.begin(), asked.labels.end());
    const measure::RunMetrics metrics{
        .figures = nullptr,
        .success = false,
        .endedAtSeconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()};
    const measure::OutputError error =
        measure::writeOutputFile(asked.path, measure::metricsText(metrics, labels), filesNamedBy(argc, argv));
    if (error) return OutputFailure{asked.path, error};
    return std::nullopt;
}

}  // namespace cli

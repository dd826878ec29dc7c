#include "cli/usage_error_metrics.h"

#include <chrono>
#include <string_view>

#include "measure/copy/run_files.h"
#include "measure/history/history_file.h"
#include "measure/report/record_metrics.h"

namespace cli {
namespace {

void add(measure::KeptFiles& into, const measure::KeptFiles& files) {
    into.files.insert(into.files.end(), files.files.begin(), files.files.end());
    into.names.insert(into.names.end(), files.names.begin(), files.names.end());
}

// Every argument as the run's file and as a history it may be, with the usual history: on a
// command line that could not be parsed, any of them may be the source, the destination or the
// history. The option's own value is the file to write; another argument that names the same
// file keeps it from being written.
measure::RunFiles filesNamedBy(int argc, const char* const* argv) {
    measure::RunFiles named;
    for (int at = 1; at < argc; ++at) {
        if (std::string_view(argv[at - 1]) == "--metrics") continue;
        const measure::RunFiles its = measure::runFilesOf(argv[at], measure::Destination(argv[at]), argv[at]);
        add(named.ends, its.ends);
        add(named.history, its.history);
    }
    if (const auto history = measure::defaultHistoryPath())
        add(named.history, measure::runFilesOf("", measure::Destination(""), history).history);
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

#pragma once
// A run as Prometheus's text exposition format, as the node exporter's textfile collector reads
// it: one gauge per figure, in bytes and seconds, each series with the same labels, so that a
// fleet's runs can be told apart by their drives and the labels their owner gives.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/run/run_record.h"

namespace measure {

struct MetricLabel {
    std::string name, value;
};

// What a label name may not be.
enum class LabelNameProblem {
    None,
    Malformed,  // not [a-zA-Z_][a-zA-Z0-9_]*
    Internal,   // begins with "__", which Prometheus keeps for itself
    Taken,      // the program's own (source_drive, destination_drive, destination_fs, end) or set by
                // Prometheus at the scrape (job, instance)
};
LabelNameProblem labelNameProblem(std::string_view name);

// A label's value inside its quotes: backslash, double quote and line feed escaped; every other
// byte as it is (UTF-8 stays UTF-8).
std::string escapedLabelValue(std::string_view value);
// Whether `text` is valid UTF-8, which Prometheus requires of a label's value.
bool isUtf8(std::string_view text);

// What names the drive behind an end for as long as it is the same drive: the vendor and model
// of each disk ("+" between two; "disk" and its fingerprint for one that names neither), or the
// network share, the FUSE program, "memory"; never its link, kernel name or port, which change
// when a stick is plugged in elsewhere. Empty where nothing is known.
std::string driveLabel(const std::optional<DriveEnd>& end);
// The program's own labels of a run: source_drive, destination_drive, destination_fs.
std::vector<MetricLabel> runLabels(const RunRecord& run);

struct RunMetrics {
    const RunRecord* figures = nullptr;  // the run whose figures are given; none before any run
    bool success = false;                // copied, and read back equal where it was read back
    double endedAtSeconds = 0;           // Unix time of the run's end
    std::optional<std::size_t> runs{};   // with repeated runs: how many were measured
};

// The gauges the run has, each with # HELP and # TYPE, every series with `labels` in their order:
// success and the timestamp always; the copy's figures where it completed in a measurable time;
// each side alone, the read-back and each end's link where the run has them.
std::string metricsText(const RunMetrics& metrics, const std::vector<MetricLabel>& labels);

}  // namespace measure

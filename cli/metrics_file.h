#pragma once
// --metrics FILE.prom and --metrics-label KEY=VALUE: the labels as the command line gives them,
// and the file, written as every output file is (measure/copy/output_file.h): its name checked
// and its file made (unnamed where the folder allows) before anything of the run is touched,
// named once the run is over.
#include <optional>
#include <string>
#include <variant>

#include "cli/course_file.h"
#include "cli/options.h"
#include "measure/report/record_metrics.h"

namespace cli {

// The label KEY=VALUE, or what is wrong with it, for its usage error.
std::variant<measure::MetricLabel, std::string> metricLabel(const std::string& keyValue);

class MetricsFile {
public:
    explicit MetricsFile(const MeasureOptions& options) : path_(options.metrics) {}

    bool asked() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Before the run: a name that may not take the file, or a folder that cannot, says so now;
    // the file is then not written at all.
    std::optional<OutputFailure> prepare(const measure::RunFiles& run);
    // After the run: `text` under the name, checked first where the command ended before
    // prepare(). Nothing for a name that was refused, which was said then.
    std::optional<OutputFailure> commit(const std::string& text, const measure::RunFiles& run);
    // Checked already, before the run, or refused then: commit() needs no run's files.
    bool checked() const { return file_.has_value() || refused_; }

private:
    std::string path_;
    std::optional<measure::OutputFile> file_;
    bool refused_ = false;
};

}  // namespace cli

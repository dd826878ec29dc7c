/*
 * Parses metric labels and carries the metrics file through its two stages. prepare() checks and
 * creates the file before the run and keeps it; commit() hands it the text afterwards, calling
 * prepare() itself if that has not happened.
 */
#include "cli/metrics_file.h"

#include "cli/cli_texts.h"

namespace cli {

std::variant<measure::MetricLabel, std::string> metricLabel(const std::string& keyValue) {
    // Split at the first '=', so "a=b=c" is the name "a" with the value "b=c".
    const std::size_t equals = keyValue.find('=');
    if (equals == std::string::npos) return texts::kLabelNotKeyValue + keyValue;
    measure::MetricLabel label{keyValue.substr(0, equals), keyValue.substr(equals + 1)};
    switch (measure::labelNameProblem(label.name)) {
    case measure::LabelNameProblem::Malformed: return texts::kLabelNameMalformed + keyValue;
    case measure::LabelNameProblem::Internal: return texts::kLabelNameInternal + keyValue;
    case measure::LabelNameProblem::Taken: return texts::kLabelNameTaken + keyValue;
    case measure::LabelNameProblem::None: break;
    }
    // Said with the name alone: the value's bytes would not show.
    if (!measure::isUtf8(label.value)) return texts::kLabelNotUtf8 + label.name;
    return label;
}

std::optional<OutputFailure> MetricsFile::prepare(const measure::RunFiles& run) {
    measure::OutputFile file(path_);
    measure::OutputError error = file.check(run);
    if (!error) error = file.create();
    if (error) {
        // Remembered so that commit() does not report the same failure again.
        refused_ = true;
        return OutputFailure{path_, error};
    }
    file_.emplace(std::move(file));
    return std::nullopt;
}

std::optional<OutputFailure> MetricsFile::commit(const std::string& text, const measure::RunFiles& run) {
    if (refused_) return std::nullopt;
    if (!file_)
        if (auto failure = prepare(run)) return failure;
    // Moved out and reset first, so no used file stays behind whether the commit succeeds or
    // fails.
    measure::OutputFile file = std::move(*file_);
    file_.reset();
    if (const measure::OutputError error = file.commit(text)) return OutputFailure{path_, error};
    return std::nullopt;
}

}  // namespace cli

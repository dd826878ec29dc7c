#pragma once
// A scheduled check whose command line went wrong (a typing mistake in its options, a path that
// reads as an option) still says so to Prometheus: where --metrics names a file, success 0 is
// written there, so that the last good run's success 1 does not stay standing.
#include <optional>

#include "cli/course_file.h"
#include "cli/options.h"

namespace cli {

// Writes success 0 and the time, with the program's labels empty and `asked`'s own, as every
// output file is written. The file may be none of the files the arguments name: those are
// never replaced. What could not be written, where it could not.
std::optional<OutputFailure> writeUsageErrorMetrics(const MetricsRequest& asked, int argc, const char* const* argv);

}  // namespace cli

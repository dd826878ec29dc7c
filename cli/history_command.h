#pragma once
// transfer-speed --history [PATH...]: the last runs, newest first, as a table (or CSV, or the
// stored records as JSON); with --forget or --forget-all, runs deleted after the question.
#include "cli/console.h"
#include "cli/options.h"
#include "measure/system/file_system.h"

namespace cli {

// 0 when listed or deleted; 1 where the history, or a path, could not be looked at, or the
// question was not answered yes.
int historyCommand(const HistoryOptions& options, Console& console, measure::FileSystem& files);

}  // namespace cli

#pragma once
// The command line's run: the core's transfer run, once or repeated, its records shown on the
// terminal, then the summary or the JSON object, and the exit status.
#include "cli/console.h"
#include "cli/options.h"
#include "cli/signal_runner.h"
#include "measure/run/run_record.h"
#include "measure/system/file_system.h"

namespace cli {

// 0 when copied and measured; 1 for everything the window shows an error box for, and for a
// "no" to the question; 128 + the signal's number when a signal stopped the command.
int exitStatus(measure::Outcome outcome, int signal);

// The series of runs (measure/run/run_series.h), each measurement on the runner, each record
// shown as lines and boxes as the series hands it on; the JSON object, or the summary, once all
// are done.
int measureCommand(const MeasureOptions& options, Console& console, measure::FileSystem& files, measure::Clock& clock,
                   Runner& runner);

// The whole program as a command line: options, real files, the real terminal and signals.
int runCommandLine(int argc, char** argv);

}  // namespace cli

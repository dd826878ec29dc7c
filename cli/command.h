#pragma once
// The command line's run: the core's transfer run, once or repeated, with the terminal as its
// window, then the summary or the JSON object, and the exit status.
#include "cli/console.h"
#include "cli/options.h"
#include "cli/signal_runner.h"
#include "measure/run/file_system.h"
#include "measure/run/transfer_run.h"

namespace cli {

// 0 when copied and measured; 1 for everything the window shows an error box for, and for a
// "no" to the question; 128 + the signal's number when a signal stopped the command.
int exitStatus(measure::Outcome outcome, int signal);

// `sourceFileSize` is where the core keeps the source's size for the rate (the progress line
// reads it too).
int measureCommand(const Options& options, Console& console, measure::FileSystem& files, measure::Clock& clock,
                   Runner& runner, double& sourceFileSize);

// The whole program as a command line: options, real files, the real terminal and signals.
int runCommandLine(int argc, char** argv);

}  // namespace cli

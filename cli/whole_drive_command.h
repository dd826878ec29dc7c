#pragma once
// transfer-speed --whole-drive FOLDER: the core's whole-drive check (measure/drive_check/) on the
// real files, asked for before it writes, stopped by the stop signals within a second, its
// verdict and the drive's rates said as lines or one JSON object.
#include "cli/console.h"
#include "cli/options.h"

namespace cli {

// 0 when every sector came back as written; 1 when the drive lost some, for a refusal, a "no" to
// the question or a failure; 128 + the signal's number when a signal stopped it.
int wholeDriveCommand(const WholeDriveOptions& options, Console& console);

}  // namespace cli

#pragma once
// transfer-speed --drives PATH...: the drive behind each path and how it is connected, a line
// each (or, with --json, one object), without copying anything.
#include "cli/console.h"
#include "cli/options.h"
#include "measure/system/file_system.h"

namespace cli {

// 0 when every path was looked at; 1 where one could not be (said why, on standard error).
int driveCommand(const DrivesOptions& options, Console& console, measure::FileSystem& files);

}  // namespace cli

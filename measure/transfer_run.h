#pragma once
#include "measure/file_system.h"
#include "measure/window_state.h"

namespace measure {

// The start button's run: checks both paths, asks before deleting an existing destination,
// copies under the clock and shows the time and rate texts, then any error box.
void runTransfer(MainWindowState& window, FileSystem& files, Clock& clock, double& sourceFileSize);

}  // namespace measure

#pragma once
#include <string>

#include "measure/run/file_system.h"
#include "measure/run/window_state.h"

namespace measure {

// Looks up the chosen source, stores its size in `sourceFileSize` and shows it as the size text.
// Either failure shows its error box and leaves the stored and the shown size as they were.
void writeFileSize(MainWindowState& window, FileSystem& files, const std::string& path, double& sourceFileSize);

}  // namespace measure

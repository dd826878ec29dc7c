#include "cli/drive_command.h"

#include <cerrno>
#include <ostream>

#include <fcntl.h>

#include "cli/cli_texts.h"
#include "cli/json_report.h"
#include "cli/terminal.h"
#include "measure/copy/failure_detail.h"
#include "measure/copy/unique_fd.h"
#include "measure/report/record_json.h"
#include "measure/text/error_reason.h"
#include "measure/text/shell_quoted.h"

namespace cli {

int driveCommand(const DrivesOptions& options, Console& console, measure::FileSystem& files) {
    int status = 0;
    nlohmann::ordered_json drives = nlohmann::ordered_json::array();
    for (const std::string& path : options.paths) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        putPath(entry, "path", path);
        // Only looked at: O_PATH opens nothing for reading, so a FIFO or a device cannot hold it up.
        const measure::UniqueFd held(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (!held) {
            const int error = errno;
            console.err << texts::kCannotLookAtDrive << errorName(console, path) << '\n' << measure::errorReason(error) << std::endl;
            entry["drive"] = nullptr;
            entry["error"] = measure::systemMessage(error);
            entry["errno"] = error;
            entry["errno_name"] = measure::errnoNameJson(error);
            drives.push_back(entry);
            status = 1;
            continue;
        }
        const measure::DriveEnd end = files.lookUpDrive(held.get());
        const std::string text = measure::driveText(end);
        // A line a path: quoted wherever the lines go, so that a name with a line break stays on its own.
        if (!options.json)
            console.out << measure::shellQuoted(path) << ": " << (text.empty() ? texts::kUnknownDrive : measure::shellQuoted(text))
                        << std::endl;
        entry["drive"] = measure::driveJson(end);
        entry["error"] = nullptr;
        entry["errno"] = nullptr;
        entry["errno_name"] = nullptr;
        drives.push_back(entry);
    }
    if (options.json) console.out << jsonText({{"drives", drives}, {"exit_status", status}}) << std::endl;
    return status;
}

}  // namespace cli

#include "cli/drive_command.h"

#include <cerrno>
#include <ostream>

#include <fcntl.h>

#include "cli/cli_texts.h"
#include "cli/json_report.h"
#include "cli/terminal.h"
#include "measure/copy/failure_detail.h"
#include "measure/copy/unique_fd.h"
#include "measure/drive/mount_table.h"
#include "measure/system/drive_space.h"
#include "measure/text/amount_text.h"
#include "measure/report/record_json.h"
#include "measure/text/error_reason.h"
#include "measure/text/shell_quoted.h"

namespace cli {
namespace {

// After a drive's text: where its file system is mounted, which it is, and the room it grants
// this user, where it reports a size: "、/mnt/usb (vfat)、空き 3.2 Gバイト / 全体 14.6 Gバイト".
std::string whereText(const std::optional<measure::MountEntry>& mount, const measure::DriveEnd& end,
                      const std::optional<measure::SpaceOnDrive>& space) {
    std::string text;
    if (mount) text += texts::kDriveMountedAt + measure::shellQuoted(mount->point);
    if (!end.fileSystem.empty()) text += " (" + end.fileSystem + ")";
    if (space && space->totalBlocks > 0)
        text += texts::kDriveFree + measure::sizeText(double(space->freeBytes())) + texts::kDriveTotal +
                measure::sizeText(double(space->totalBytes()));
    return text;
}

}  // namespace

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
            console.err << texts::kCannotLookAtDrive << errorName(console, path) << '\n'
                        << measure::errorReason(error) << std::endl;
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
        const std::optional<measure::MountEntry> mount = measure::mountOf(held.get());
        const std::optional<measure::SpaceOnDrive> space = measure::spaceOf(held.get());
        // A line a path: quoted wherever the lines go, so that a name with a line break stays on its own.
        if (!options.json)
            console.out << measure::shellQuoted(path) << ": "
                        << (text.empty() ? texts::kUnknownDrive : measure::shellQuoted(text))
                        << whereText(mount, end, space) << std::endl;
        entry["drive"] = measure::driveJson(end);
        if (mount)
            putPath(entry, "mount_point", mount->point);
        else
            entry["mount_point"] = nullptr;
        entry["file_system"] =
            end.fileSystem.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(end.fileSystem);
        const bool sized = space && space->totalBlocks > 0;
        entry["free_bytes"] = sized ? nlohmann::ordered_json(space->freeBytes()) : nlohmann::ordered_json(nullptr);
        entry["total_bytes"] = sized ? nlohmann::ordered_json(space->totalBytes()) : nlohmann::ordered_json(nullptr);
        entry["error"] = nullptr;
        entry["errno"] = nullptr;
        entry["errno_name"] = nullptr;
        drives.push_back(entry);
    }
    if (options.json) console.out << jsonText({{"drives", drives}, {"exit_status", status}}) << std::endl;
    return status;
}

}  // namespace cli

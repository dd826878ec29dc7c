#pragma once
// The --json object: everything a script needs from one command, including how it ended.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/course_file.h"
#include "measure/report/record_json.h"
#include "measure/run/run_record.h"

namespace cli {

struct Report {
    std::string source{}, destination{};
    measure::Outcome outcome = measure::Outcome::Copied;
    bool commandFailed = false;  // the command itself failed (no way to watch for signals, or a
                                 // failure nothing below expected): "error" instead of `outcome`
    int exitStatus = 0;
    std::string error{};                       // the error text shown, empty when none
    std::vector<measure::RunRecord> runs{};    // the runs that copied and measured
    std::optional<measure::RunRecord> last{};  // the last run, however it ended
    // The file systems of the ends, where no run got to say them.
    std::optional<std::string> sourceFileSystem{}, destinationFileSystem{};
    bool sameFileNamedTwice = false;                      // in any of the runs
    std::vector<measure::RunNote> notes{};                // of the last run that reached the copy
    std::optional<measure::SidesAlone> failedRunSides{};  // each side alone, where the last run's copy failed
    std::vector<OutputFailure> outputFailures{};          // the output files that could not be written
    nlohmann::ordered_json history{};                     // the last run in the history (cli/history_log.h)
};

nlohmann::ordered_json jsonReport(const Report& report);

// A path as JSON, as every path of a run is written (measure/report/record_json.h).
using measure::putPath;

// Written with each byte that is not part of valid UTF-8 as U+FFFD (putPath keeps a path's bytes
// beside it); indented by two spaces.
std::string jsonText(const nlohmann::ordered_json& object);

}  // namespace cli

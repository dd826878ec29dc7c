#pragma once
// The command line's options, parsed by CLI11.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "measure/report/record_metrics.h"

namespace cli {

// transfer-speed [OPTIONS] SOURCE DESTINATION: the copy, measured.
struct MeasureOptions {
    std::string source;
    std::string destination;
    bool yes = false;    // answers the overwrite question with yes
    bool quiet = false;  // no progress line
    bool json = false;   // one JSON object on standard output instead of the lines
    unsigned repeat = 1;
    std::string samples;  // where the course goes as CSV; empty for nowhere
    std::string chart;    // where its chart goes as SVG; empty for nowhere
    bool verify = false;  // read each copy back and compare it with the source
    bool split = false;   // measure reading alone and writing alone before each copy
    // Where the run goes in Prometheus's text format, with these labels on every series; empty
    // for nowhere.
    std::string metrics;
    std::vector<measure::MetricLabel> metricLabels;
    bool discard = false;       // make and measure each copy, but never name it: nothing is left
    bool noSpaceCheck = false;  // copy even where the destination reports too little room
    bool oneAtATime = false;    // a folder's files copied one at a time, as other copiers copy them
    // The history of runs: where it is kept (empty for the usual place), or not at all.
    std::string historyFile;
    bool noHistory = false;
};

// transfer-speed --drives PATH...: no copy; the drive behind each path is named.
struct DrivesOptions {
    std::vector<std::string> paths;
    bool json = false;
};

// transfer-speed --history [PATH...]: no copy; the last runs are listed (those on the drives
// under drivePaths, where given), as a table, CSV or JSON; or the runs named are forgotten.
struct HistoryOptions {
    std::vector<std::string> drivePaths;
    std::string historyFile;  // where the runs are kept; empty for the usual place
    unsigned limit = 20;
    bool json = false;
    bool csv = false;
    std::vector<long long> forget;
    bool forgetAll = false;
    bool yes = false;  // answers the question before forgetting with yes
};

// transfer-speed --whole-drive FOLDER: the file system of FOLDER filled with new files, read back
// and judged (measure/drive_check/whole_drive.h); nothing of the fill is left.
struct WholeDriveOptions {
    std::string folder;
    std::optional<std::uint64_t> size;  // bytes to fill; none for all the space granted
    bool yes = false;                   // answers the question before the fill with yes
    bool quiet = false;                 // no progress line
    bool json = false;
    std::string samples;  // where both courses go as CSV; empty for nowhere
};

inline constexpr int kUsageStatus = 2;

// What --metrics asks for on a command line that could not be parsed as a whole: the file and
// its labels; none where it was not given, names nothing or has a label that is not well formed,
// and none for --drives, --history and --whole-drive, which write no metrics.
struct MetricsRequest {
    std::string path;
    std::vector<measure::MetricLabel> labels;
};
std::optional<MetricsRequest> metricsOfUnparsed(int argc, const char* const* argv);

// The options of the command asked for, or the exit status when the command line ends with them:
// 0 after --help or --version (printed on `out`), kUsageStatus after a usage error (said on `err`).
using ParsedOptions = std::variant<MeasureOptions, DrivesOptions, HistoryOptions, WholeDriveOptions, int>;
ParsedOptions parseOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Every option name the three commands take ("-y", "--yes", "--limit", ...), a name once for each
// command that takes it: the names --help lists.
std::vector<std::string> optionNames();

}  // namespace cli

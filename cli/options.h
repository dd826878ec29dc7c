#pragma once
// The command line's options, parsed by CLI11.
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "measure/run/record_metrics.h"

namespace cli {

struct Options {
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
    bool discard = false;  // make and measure each copy, but never name it: nothing is left
    // --drives: no copy; the drive behind each of these paths is named.
    bool drives = false;
    std::vector<std::string> drivePaths;
    // The history of runs: where it is kept (empty for the usual place), or not at all.
    std::string historyFile;
    bool noHistory = false;
    // --history: no copy; the last runs are listed (those on the drives under drivePaths, where
    // given), as a table, CSV or JSON; or the runs named are forgotten.
    bool history = false;
    unsigned limit = 20;
    bool csv = false;
    std::vector<long long> forget;
    bool forgetAll = false;
};

inline constexpr int kUsageStatus = 2;

// What --metrics asks for on a command line that could not be parsed as a whole: the file and
// its labels; none where it was not given, names nothing or has a label that is not well formed,
// and none for --drives and --history, which write no metrics.
struct MetricsRequest {
    std::string path;
    std::vector<measure::MetricLabel> labels;
};
std::optional<MetricsRequest> metricsOfUnparsed(int argc, const char* const* argv);

// The options, or the exit status when the command line ends with them: 0 after --help or
// --version (printed on `out`), kUsageStatus after a usage error (said on `err`).
std::variant<Options, int> parseOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Every option name the three commands take ("-y", "--yes", "--limit", ...), a name once for each
// command that takes it: the names --help lists.
std::vector<std::string> optionNames();

}  // namespace cli

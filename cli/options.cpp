#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <ostream>
#include <string_view>

#include <CLI/CLI.hpp>

#include "cli/cli_texts.h"
#include "cli/metrics_file.h"
#include "cli/usage_error.h"

namespace cli {

namespace {

// What --repeat and --limit take: a count, a whole number from 1 on that an unsigned holds.
const CLI::Validator kIsACount(
    [](const std::string& word) {
        unsigned count = 0;
        const auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), count);
        const bool isOne = failed == std::errc() && end == word.data() + word.size() && count >= 1;
        return isOne ? std::string() : texts::kNotACount + word;
    },
    "");

// An empty file name names nothing: taken quietly as "no file", it would hide the mistake.
const CLI::Validator kNamesAFile(
    [](const std::string& path) { return path.empty() ? std::string(texts::kEmptyFileName) : std::string(); }, "");

// The options `app` fills in, or how the command ends with them: 0 after --help or --version,
// kUsageStatus after a usage error, said with the way to more help.
std::vector<OtherCommand> otherCommands(const char* chosenBy);

// The other commands are those beside `chosenBy` ("--drives", "--history", or none for the copy).
template <class Options>
ParsedOptions parsed(CLI::App& app, const Options& options, const char* chosenBy, int argc, const char* const* argv,
                     std::ostream& out, std::ostream& err) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e, out, err);
        err << texts::kUsageError << usageErrorText(app, e, argc, argv, otherCommands(chosenBy)) << '\n'
            << texts::kSeeHelp << std::endl;
        return kUsageStatus;
    }
    return options;
}

// What --forget takes: the number of a run, as the history lists it; anything else (an empty
// word, a number past what a run's number can be) would match no run and delete nothing unsaid.
const CLI::Validator kIsARunNumber(
    [](const std::string& word) {
        long long number = 0;
        const auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), number);
        const bool isOne = failed == std::errc() && end == word.data() + word.size() && number >= 1;
        return isOne ? std::string() : texts::kNotARunNumber + word;
    },
    "");

// A label that is not KEY=VALUE, or whose name is Prometheus's or the program's own.
const CLI::Validator kIsALabel(
    [](const std::string& keyValue) {
        const auto label = metricLabel(keyValue);
        return std::holds_alternative<std::string>(label) ? std::get<std::string>(label) : std::string();
    },
    "");

// The labels of --metrics-label, each once, as parsed; or the usage error's status, said on `err`.
ParsedOptions withLabels(MeasureOptions options, const std::vector<std::string>& given, std::ostream& err) {
    // Said here rather than by the parser, whose "Needs:" would break the column of --help.
    if (!given.empty() && options.metrics.empty()) {
        err << texts::kUsageError << texts::kLabelWithoutMetrics << '\n' << texts::kSeeHelp << std::endl;
        return kUsageStatus;
    }
    for (const std::string& keyValue : given) {
        measure::MetricLabel label = std::get<measure::MetricLabel>(metricLabel(keyValue));
        for (const measure::MetricLabel& earlier : options.metricLabels)
            if (earlier.name == label.name) {
                err << texts::kUsageError << texts::kLabelTwice << label.name << '\n' << texts::kSeeHelp << std::endl;
                return kUsageStatus;
            }
        options.metricLabels.push_back(std::move(label));
    }
    return options;
}

// `option` among the options (before any "--"), alone or as --option=VALUE: the command does
// that instead of copying.
bool among(int argc, const char* const* argv, const char* option) {
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument == "--") return false;
        if (argument == option || argument.rfind(std::string(option) + "=", 0) == 0) return true;
    }
    return false;
}

// The options' column as --help shows it: each name with what its value is, the same width for
// every command; what goes with what is said in the descriptions and by the usage errors, where a
// "Needs:" or "Excludes:" here would push the descriptions out of their column.
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() {
        label("Usage", texts::kUsageHeading);
        label("Positionals", texts::kArgumentsGroup);
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        std::string text;
        if (option->get_type_size() == 0) return text;
        if (!option->get_type_name().empty()) text += " " + option->get_type_name();
        if (option->get_expected_max() == CLI::detail::expected_max_vector_size) text += " ...";
        return text;
    }
};

// The flag that names a command, parsed as every flag is (a value given to it must be a yes or a
// no); what it says is not kept: the command was chosen by its name before the parse.
CLI::Option* commandFlag(CLI::App& app, const char* name, const char* help) {
    static bool given = false;  // written by the parser, never read
    return app.add_flag(name, given, help);
}

// A command's parser, with the help and the column every command shares.
std::unique_ptr<CLI::App> commandApp(const char* description) {
    auto app = std::make_unique<CLI::App>(description, "transfer-speed");
    app->formatter(std::make_shared<HelpFormatter>());
    app->option_defaults()->group(texts::kOptionsGroup);
    app->set_help_flag("-h,--help", texts::kHelpHelp);
    return app;
}

// transfer-speed --history [--limit N] [--json | --csv] [--forget ID... | --forget-all [--yes]] [PATH...]
std::unique_ptr<CLI::App> historyApp(HistoryOptions& options) {
    auto app = commandApp(texts::kHistoryHelp);
    commandFlag(*app, "--history", texts::kHistoryHelp);
    app->add_option("--history-file", options.historyFile, texts::kHistoryFileHelp)
        ->type_name("FILE")
        ->check(kNamesAFile);
    app->add_option("--limit", options.limit, texts::kLimitHelp)->type_name("N")->check(kIsACount);
    auto* json = app->add_flag("--json", options.json, texts::kJsonHelp);
    app->add_flag("--csv", options.csv, texts::kCsvHelp)->excludes(json);
    auto* forget = app->add_option("--forget", options.forget, texts::kForgetHelp)
                       ->type_name("ID")
                       ->expected(1, -1)
                       ->check(kIsARunNumber);
    app->add_flag("--forget-all", options.forgetAll, texts::kForgetAllHelp)->excludes(forget);
    app->add_flag("-y,--yes", options.yes, texts::kForgetYesHelp);
    app->add_option("PATH", options.drivePaths, texts::kHistoryPathHelp)->type_name("");
    return app;
}

// What --size takes: bytes, as a whole number, or with K, M, G or T after it for binary multiples
// (64M is 64 MiB); a multiple of 4096 bytes, the fill's unit, from 4096 on.
std::optional<std::uint64_t> sizeOf(const std::string& word) {
    std::uint64_t count = 0;
    const auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), count);
    if (failed != std::errc() || end == word.data()) return std::nullopt;
    const std::string_view rest(end, std::size_t(word.data() + word.size() - end));
    int shift = 0;
    if (rest == "K")
        shift = 10;
    else if (rest == "M")
        shift = 20;
    else if (rest == "G")
        shift = 30;
    else if (rest == "T")
        shift = 40;
    else if (!rest.empty())
        return std::nullopt;
    if (count > (~std::uint64_t(0) >> shift)) return std::nullopt;
    const std::uint64_t bytes = count << shift;
    if (bytes == 0 || bytes % 4096 != 0) return std::nullopt;
    return bytes;
}

const CLI::Validator kIsASize(
    [](const std::string& word) { return sizeOf(word) ? std::string() : texts::kNotASize + word; }, "");

// transfer-speed --whole-drive [--size N] [--yes] [--json] [--samples FILE] FOLDER; the size as
// given goes to `size`, to be read once parsed.
std::unique_ptr<CLI::App> wholeDriveApp(WholeDriveOptions& options, std::string& size) {
    auto app = commandApp(texts::kWholeDriveHelp);
    commandFlag(*app, "--whole-drive", texts::kWholeDriveHelp);
    app->add_option("--size", size, texts::kSizeHelp)->type_name("N")->check(kIsASize);
    app->add_flag("-y,--yes", options.yes, texts::kWholeDriveYesHelp);
    app->add_flag("-q,--quiet", options.quiet, texts::kQuietHelp);
    app->add_flag("--json", options.json, texts::kJsonHelp);
    app->add_option("--samples", options.samples, texts::kWholeDriveSamplesHelp)->type_name("FILE")->check(kNamesAFile);
    app->add_option("FOLDER", options.folder, texts::kWholeDriveFolderHelp)->required()->type_name("");
    return app;
}

// transfer-speed --drives [--json] PATH...
std::unique_ptr<CLI::App> drivesApp(DrivesOptions& options) {
    auto app = commandApp(texts::kDrivesHelp);
    commandFlag(*app, "--drives", texts::kDrivesHelp);
    app->add_flag("--json", options.json, texts::kJsonHelp);
    app->add_option("PATH", options.paths, texts::kPathHelp)->required()->type_name("");
    return app;
}

// transfer-speed [OPTIONS] SOURCE DESTINATION; the labels of --metrics-label go to `metricLabels`,
// to be checked one by one, then for one given twice.
std::unique_ptr<CLI::App> measureApp(MeasureOptions& options, std::vector<std::string>& metricLabels) {
    auto app = commandApp(texts::kDescription);
    app->set_version_flag("--version", std::string("transfer-speed ") + TRANSFER_SPEED_VERSION, texts::kVersionHelp);
    app->add_flag("-y,--yes", options.yes, texts::kYesHelp);
    app->add_flag("-q,--quiet", options.quiet, texts::kQuietHelp);
    app->add_option("--repeat", options.repeat, texts::kRepeatHelp)->type_name("N")->check(kIsACount);
    app->add_option("--samples", options.samples, texts::kSamplesHelp)->type_name("FILE")->check(kNamesAFile);
    app->add_option("--chart", options.chart, texts::kChartHelp)->type_name("FILE.svg")->check(kNamesAFile);
    app->add_flag("--split", options.split, texts::kSplitHelp);
    app->add_flag("--verify", options.verify, texts::kVerifyHelp);
    app->add_flag("--discard", options.discard, texts::kDiscardHelp);
    app->add_flag("--no-space-check", options.noSpaceCheck, texts::kNoSpaceCheckHelp);
    app->add_flag("--one-at-a-time", options.oneAtATime, texts::kOneAtATimeHelp);
    app->add_flag("--json", options.json, texts::kJsonHelp);
    app->add_option("--metrics", options.metrics, texts::kMetricsHelp)->type_name("FILE.prom")->check(kNamesAFile);
    app->add_option("--metrics-label", metricLabels, texts::kMetricsLabelHelp)
        ->type_name("KEY=VALUE")
        ->expected(1)
        ->allow_extra_args(false)  // one value each time: a "--" after it ends the options, not its list
        ->take_all()
        ->check(kIsALabel);
    app->add_option("--history-file", options.historyFile, texts::kHistoryFileHelp)
        ->type_name("FILE")
        ->check(kNamesAFile);
    app->add_flag("--no-history", options.noHistory, texts::kNoHistoryHelp);
    app->add_option("SOURCE", options.source, texts::kSourceHelp)->required()->type_name("");
    app->add_option("DESTINATION", options.destination, texts::kDestinationHelp)->required()->type_name("");
    return app;
}

// The option names of every command but the one chosen by `chosenBy` ("" for the copy; nullptr
// leaves none out), to tell an option of another command from one that no command has.
std::vector<OtherCommand> otherCommands(const char* chosenBy) {
    MeasureOptions measuring;
    DrivesOptions drives;
    HistoryOptions history;
    WholeDriveOptions whole;
    std::string size;
    std::vector<std::string> labels;
    std::vector<OtherCommand> others;
    const auto add = [&](const char* command, const std::unique_ptr<CLI::App>& app) {
        if (!chosenBy || std::string_view(chosenBy) != command) others.push_back({command, optionNamesOf(*app)});
    };
    add("", measureApp(measuring, labels));
    add("--drives", drivesApp(drives));
    add("--history", historyApp(history));
    add("--whole-drive", wholeDriveApp(whole, size));
    return others;
}

// Another command's options as a section of the main --help, in its column: `title`, then every
// option but the help, then its arguments.
std::string commandSection(const CLI::App& app, const char* title) {
    const HelpFormatter formatter;
    // The group comes with a blank line before it; the footer has its own.
    std::string text = formatter.make_group(title, false, app.get_options([&app](const CLI::Option* option) {
        return option->nonpositional() && option != app.get_help_ptr();
    }));
    for (const CLI::Option* argument :
         app.get_options([](const CLI::Option* option) { return option->get_positional(); }))
        text += formatter.make_option(argument, true);
    return text.substr(1);
}

// Forgetting is of the history: --forget and --forget-all need no --history beside them.
ParsedOptions parseHistory(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    HistoryOptions options;
    const auto app = historyApp(options);
    return parsed(*app, options, "--history", argc, argv, out, err);
}

ParsedOptions parseDrives(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    DrivesOptions options;
    const auto app = drivesApp(options);
    return parsed(*app, options, "--drives", argc, argv, out, err);
}

ParsedOptions parseWholeDrive(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    WholeDriveOptions options;
    std::string size;
    const auto app = wholeDriveApp(options, size);
    ParsedOptions result = parsed(*app, options, "--whole-drive", argc, argv, out, err);
    if (auto* done = std::get_if<WholeDriveOptions>(&result); done && !size.empty()) done->size = sizeOf(size);
    return result;
}

}  // namespace

std::vector<std::string> optionNames() {
    std::vector<std::string> names;
    for (const OtherCommand& command : otherCommands(nullptr))
        names.insert(names.end(), command.names.begin(), command.names.end());
    return names;
}

std::optional<MetricsRequest> metricsOfUnparsed(int argc, const char* const* argv) {
    if (among(argc, argv, "--drives") || among(argc, argv, "--history") || among(argc, argv, "--forget") ||
        among(argc, argv, "--forget-all") || among(argc, argv, "--whole-drive"))
        return std::nullopt;
    // Only these two are read; everything else, the mistake among it, is left aside.
    CLI::App app;
    app.allow_extras();
    app.set_help_flag();
    MetricsRequest asked;
    std::vector<std::string> labels;
    app.add_option("--metrics", asked.path);
    app.add_option("--metrics-label", labels)->expected(1)->allow_extra_args(false)->take_all();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError&) {
        return std::nullopt;
    }
    if (asked.path.empty()) return std::nullopt;
    // A mistake in the metrics' own options writes nothing: the file would not be the one asked for.
    for (const std::string& keyValue : labels) {
        auto label = metricLabel(keyValue);
        auto* well = std::get_if<measure::MetricLabel>(&label);
        if (!well || std::any_of(asked.labels.begin(), asked.labels.end(),
                                 [&](const auto& earlier) { return earlier.name == well->name; }))
            return std::nullopt;
        asked.labels.push_back(std::move(*well));
    }
    return asked;
}

ParsedOptions parseOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    if (among(argc, argv, "--drives")) return parseDrives(argc, argv, out, err);
    if (among(argc, argv, "--whole-drive")) return parseWholeDrive(argc, argv, out, err);
    if (among(argc, argv, "--history") || among(argc, argv, "--forget") || among(argc, argv, "--forget-all"))
        return parseHistory(argc, argv, out, err);
    MeasureOptions options;
    std::vector<std::string> metricLabels;
    const auto app = measureApp(options, metricLabels);
    // Taken before, by parseDrives and parseHistory: their options follow the copy's in one --help.
    app->footer([] {
        DrivesOptions drives;
        HistoryOptions history;
        WholeDriveOptions whole;
        std::string size;
        return commandSection(*drivesApp(drives), texts::kDrivesGroup) + "\n" +
               commandSection(*historyApp(history), texts::kHistoryGroup) + "\n" +
               commandSection(*wholeDriveApp(whole, size), texts::kWholeDriveGroup);
    });
    app->footer(texts::kExitStatusHelp);
    auto result = parsed(*app, options, "", argc, argv, out, err);
    if (MeasureOptions* done = std::get_if<MeasureOptions>(&result))
        return withLabels(std::move(*done), metricLabels, err);
    return result;
}

}  // namespace cli

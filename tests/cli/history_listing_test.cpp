// What --history, --drives and the error lines print of names with control characters: on one
// line in $'…' on a terminal and in the table, the bytes as they are in a CSV file and the JSON;
// damaged runs listed as such; and --forget's usage.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "cli/cli_texts.h"
#include "cli/drive_command.h"
#include "cli/history_command.h"
#include "cli/options.h"
#include "measure/history/history.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

// A source name that would clear the screen and retitle the window, with a line break.
const std::string kHostile = "in\n\033[2J\033]0;owned\a.bin";
const std::string kQuoted = "$'in\\n\\033[2J\\033]0;owned\\a.bin'";
// As the table names it, damaged or not: from the run's folder, the one the test runs in.
std::string absolute() { return std::filesystem::current_path().string() + "/" + kHostile; }
std::string quotedAbsolute() { return "$'" + std::filesystem::current_path().string() + "/" + kQuoted.substr(2); }

struct Listing {
    TempDir dir;
    std::string file = dir / "history.sqlite3";
    std::istringstream in;
    std::ostringstream out, err;
    cli::Console console{in, out, err};
    FaultFiles files;

    // Two runs without a drive, so that the table names their paths; the first made damaged.
    Listing() {
        auto opened = measure::History::open(file);
        measure::History& history = std::get<measure::History>(opened);
        measure::RunRecord run{.outcome = measure::Outcome::Copied, .sourceBytes = 1000};
        run.measurement = measure::Measurement{.seconds = 1, .elapsed = std::chrono::seconds(1)};
        run.measurement->copy = {.copied = true, .bytes = 1000};
        run.figures = measure::figuresOf(run);
        for (int times = 0; times < 2; ++times)
            history.record(run, {.sourcePath = kHostile, .destinationPath = "/out,\"x\"\r"});
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "UPDATE runs SET bytes = -1 WHERE id = 1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    cli::ParsedOptions parse(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "transfer-speed");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        out.str("");
        err.str("");
        return cli::parseOptions(int(argv.size()), argv.data(), out, err);
    }
    int history(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--history-file", file});
        auto parsed = parse(arguments);
        if (!std::holds_alternative<cli::HistoryOptions>(parsed)) return -1;
        return cli::historyCommand(std::get<cli::HistoryOptions>(parsed), console, files);
    }
};

}  // namespace

TEST(HistoryListing, NamesWithControlCharactersStayOnTheirLineAndDamagedRunsAreSaid) {
    Listing listing;
    ASSERT_EQ(listing.history({"--history"}), 0);
    const std::string table = listing.out.str();
    EXPECT_EQ(table.find('\033'), std::string::npos) << table;
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3) << table;  // the header and a line a run
    EXPECT_NE(table.find(quotedAbsolute()), std::string::npos) << table;
    EXPECT_NE(table.find("$'/out,\"x\"\\r'"), std::string::npos) << table;
    const std::string damaged = table.substr(table.rfind('\n', table.size() - 2) + 1);
    EXPECT_EQ(damaged.substr(0, 2), "1 ");
    EXPECT_EQ(damaged.substr(damaged.size() - std::string("破損\n").size()), "破損\n");
    EXPECT_EQ(damaged.find("バイト"), std::string::npos) << damaged;  // its figures blank

    // CSV into a file: the bytes as they are, in CSV's quotes; on a terminal, quoted as the table.
    ASSERT_EQ(listing.history({"--history", "--csv"}), 0);
    EXPECT_NE(listing.out.str().find(",\"" + absolute() + "\",\"/out,\"\"x\"\"\r\","), std::string::npos);
    listing.console.outIsTerminal = true;
    ASSERT_EQ(listing.history({"--history", "--csv"}), 0);
    EXPECT_NE(listing.out.str().find("," + quotedAbsolute() + ",\"$'/out,\"\"x\"\"\\r'\","), std::string::npos)
        << listing.out.str();
    EXPECT_EQ(listing.out.str().find('\033'), std::string::npos);

    // The JSON: the exact bytes under its escapes, the path from the run's folder beside the one
    // typed, and why a run is damaged.
    ASSERT_EQ(listing.history({"--history", "--json"}), 0);
    const auto runs = nlohmann::json::parse(listing.out.str())["runs"];
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["source"], kHostile);
    EXPECT_EQ(runs[0]["source_absolute"], std::filesystem::current_path().string() + "/" + kHostile);
    EXPECT_EQ(runs[0]["damaged"], false);
    EXPECT_EQ(runs[1]["damaged"], true);
    EXPECT_EQ(runs[1]["damage"], measure::messages::damage::kBytes);
}

// A folder's run says its file count beside its size in the table and the window's rows, and its
// JSON row has the count the comparison asks by; a file's row has none.
TEST(HistoryListing, AFoldersRunSaysItsCountBesideItsSize) {
    Listing listing;
    {
        auto opened = measure::History::open(listing.file);
        measure::RunRecord run{.outcome = measure::Outcome::Copied,
                               .sourceBytes = 5'000'000,
                               .sourceTree = measure::TreeCounts{.files = 1234, .folders = 9, .bytes = 5'000'000}};
        run.measurement = measure::Measurement{.seconds = 2, .elapsed = std::chrono::seconds(2)};
        run.measurement->copy = {.copied = true, .bytes = 5'000'000, .tree = run.sourceTree};
        run.figures = measure::figuresOf(run);
        ASSERT_TRUE(
            std::get<measure::History>(opened).record(run, {.sourcePath = "photos", .destinationPath = "/out"}));
    }
    const std::string size = measure::treeSizeText(1234, 5'000'000);
    ASSERT_EQ(listing.history({"--history"}), 0);
    const std::string table = listing.out.str();
    const std::string newest =
        table.substr(table.find('\n') + 1, table.find('\n', table.find('\n') + 1) - table.find('\n'));
    EXPECT_NE(newest.find("  " + size + "  "), std::string::npos) << table;
    ASSERT_EQ(listing.history({"--history", "--json"}), 0);
    const auto runs = nlohmann::json::parse(listing.out.str())["runs"];
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0]["files"], 1234);
    EXPECT_TRUE(runs[1]["files"].is_null());
}

// The CSV keeps the table's columns first, as they were, and adds each run's figures as numbers
// (bytes, seconds, bits per second at the clock's full resolution, a folder's file count) and
// both paths: blank where a run has no such figure, and a damaged run's figures all blank.
TEST(HistoryListing, TheCsvAddsTheFiguresAsNumbersAndBothPaths) {
    Listing listing;
    {
        auto opened = measure::History::open(listing.file);
        measure::History& history = std::get<measure::History>(opened);
        const auto kept = [&](measure::Outcome outcome, std::optional<measure::TreeCounts> tree,
                              const char* destination) {
            measure::RunRecord run{.outcome = outcome, .sourceBytes = 5'000'000, .sourceTree = tree};
            run.measurement = measure::Measurement{.seconds = 2.5, .elapsed = std::chrono::milliseconds(2500)};
            run.measurement->copy = {.copied = outcome == measure::Outcome::Copied, .bytes = 5'000'000, .tree = tree};
            if (outcome == measure::Outcome::Stopped) run.measurement->copy.failedStep = measure::CopyStep::Stopped;
            run.figures = measure::figuresOf(run);
            ASSERT_TRUE(history.record(run, {.sourcePath = "/in/photos", .destinationPath = destination}));
        };
        kept(measure::Outcome::Copied, std::nullopt, "/out/file");
        kept(measure::Outcome::Copied, measure::TreeCounts{.files = 1234, .folders = 9, .bytes = 5'000'000},
             "/out/tree");
        kept(measure::Outcome::Stopped, std::nullopt, "/out/stopped");
    }
    ASSERT_EQ(listing.history({"--history", "--csv"}), 0);
    std::istringstream rows(listing.out.str());
    std::string header;
    std::getline(rows, header);
    EXPECT_EQ(header,
              "番号,日時,転送元,転送先,サイズ,転送速度,持続速度,結果,bytes,seconds,bits_per_second,"
              "sustained_bits_per_second,files,source_path,destination_path");
    // What follows the first `fields` fields, a quoted one (a folder's size, "1,234 ファイル …") whole.
    const auto after = [](const std::string& row, std::size_t fields) {
        std::size_t at = 0;
        for (std::size_t field = 0; field < fields; ++field)
            at = row.find(',', row[at] == '"' ? row.find('"', at + 1) : at) + 1;
        return row.substr(at);
    };
    struct Case {
        const char* name;
        std::string rawFields;  // after the table's eight
    };
    const Case cases[] = {
        {"stopped: no rate", "5000000,2.5,,,,/in/photos,/out/stopped"},
        {"a folder: its file count", "5000000,2.5,16000000,16000000,1234,/in/photos,/out/tree"},
        {"a file", "5000000,2.5,16000000,16000000,,/in/photos,/out/file"},
    };
    for (const Case& c : cases) {
        std::string row;
        std::getline(rows, row);
        EXPECT_EQ(after(row, 8), c.rawFields) << c.name << ": " << row;
    }
    // The damaged run (the fixture's first, its bytes -1): its figures blank, its paths kept.
    const std::string csv = listing.out.str();
    const std::string damaged = csv.substr(csv.rfind("\n1,") + 1);
    EXPECT_NE(damaged.find(",破損,,,,,,\"" + absolute() + "\","), std::string::npos) << damaged;
}

TEST(HistoryListing, DriveLinesAndErrorLinesQuoteTheirPaths) {
    Listing listing;
    const std::string named = listing.dir / "a\nb";
    writeFile(named, "");
    listing.files.drives = [](int) {
        return measure::DriveEnd{.kind = measure::EndKind::Fuse, .fileSystem = "fuse", .detail = "x\033[31m"};
    };
    const std::string missing = listing.dir / "gone\033[2J";
    auto parsed = listing.parse({"--drives", named, missing});
    ASSERT_TRUE(std::holds_alternative<cli::DrivesOptions>(parsed));
    listing.console.errIsTerminal = true;
    EXPECT_EQ(cli::driveCommand(std::get<cli::DrivesOptions>(parsed), listing.console, listing.files), 1);
    const std::string lines = listing.out.str(), errors = listing.err.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;  // one line, even off a terminal
    EXPECT_EQ(lines.rfind("$'" + listing.dir.path().string() + "/a\\nb': ", 0), 0u) << lines;
    EXPECT_EQ(lines.find('\033'), std::string::npos) << lines;
    EXPECT_NE(errors.find(std::string(cli::texts::kCannotLookAtDrive) + "$'" + listing.dir.path().string() +
                          "/gone\\033[2J'\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find('\033'), std::string::npos);
}

TEST(HistoryListing, ForgetTakesRunNumbersImpliesHistoryAndNeedsYesWithoutATerminal) {
    Listing listing;
    // Without a terminal, what to do is said, and nothing deleted.
    for (const std::vector<std::string>& forget : {std::vector<std::string>{"--forget", "1"}, {"--forget-all"}}) {
        ASSERT_EQ(listing.history(forget), 1);
        EXPECT_EQ(listing.err.str(), std::string(cli::texts::kCannotAskForget) + "\n");
    }
    ASSERT_EQ(listing.history({"--history", "--json"}), 0);
    EXPECT_EQ(nlohmann::json::parse(listing.out.str())["runs"].size(), 2u);
    // What is no run's number is a usage error.
    for (const char* word : {"99999999999999999999", "", "0", "-3", "1x"}) {
        SCOPED_TRACE(word);
        const auto parsed = listing.parse({"--history", "--forget", word});
        ASSERT_TRUE(std::holds_alternative<int>(parsed));
        EXPECT_EQ(std::get<int>(parsed), cli::kUsageStatus);
        EXPECT_NE(listing.err.str().find(cli::texts::kNotARunNumber + std::string(word)), std::string::npos)
            << listing.err.str();
    }
    ASSERT_EQ(listing.history({"--forget=2", "--yes"}), 0);
    EXPECT_EQ(listing.err.str(), "1 件を削除しました\n");
}

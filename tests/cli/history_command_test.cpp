// The history on the command line: the comparison lines and the JSON's history after each copy,
// a history that cannot be written never changing the measurement, --no-history, and
// --history's listing and forgetting.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/history_command.h"
#include "cli/options.h"
#include "measure/history/history.h"
#include "here_runner.h"
#include "support/damaged_history.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;

namespace {

// One copy of a 1 MiB file with its surroundings scripted: console streams held as strings, file
// calls that can be made to fail, a clock that is told how long the copy took, and a runner that
// works in the calling thread. Tests change the options, call run() once per copy, then history()
// to list or forget what those copies left in the same history file. The two calls share the
// output streams, and each clears them first, so what a test reads is the last call's text alone.
struct Scene {
    TempDir dir;
    std::istringstream in;
    std::ostringstream out, err;
    cli::Console console{in, out, err};
    FaultFiles files;
    ScriptedClock clock;
    clitest::Here runner;
    cli::MeasureOptions options;

    Scene() {
        options.source = dir / "source.bin";
        options.destination = dir / "copy.bin";
        options.historyFile = dir / "history.sqlite3";
        // Later runs of a scene copy onto the copy.bin that the first one left, and the input
        // stream is empty, so no question could be answered.
        options.yes = true;
        writeFile(options.source, patternBytes(1 << 20));
        // Whatever is asked about, the answer is the same single disk, so source and destination
        // share a drive and successive runs count as runs on the same drives.
        files.drives = [](int) {
            return measure::DriveEnd{.kind = measure::EndKind::Disks, .disks = {{.name = "vda", .fingerprint = "f1"}}};
        };
    }
    int run(double seconds) {
        out.str("");
        err.str("");
        // The speed follows from this span and not from the machine: 1 MiB in 0.5 seconds is
        // 1048576 × 8 / 0.5 = 16777216 bit/s, printed as 16.78 Mbps.
        clock.span(seconds);
        return cli::measureCommand(options, console, files, clock, runner);
    }
    // Takes the arguments without the program's name and sends them through the real parser. The
    // result is the command's status, or -1 when they don't parse as a history command; the
    // parser's own messages are dropped then. Only pointers are passed, so the caller's strings
    // must live until the call returns.
    int history(std::vector<const char*> arguments) {
        arguments.insert(arguments.begin(), "transfer-speed");
        std::ostringstream parseOut, parseErr;
        const auto parsed = cli::parseOptions(int(arguments.size()), arguments.data(), parseOut, parseErr);
        if (!std::holds_alternative<cli::HistoryOptions>(parsed)) return -1;
        out.str("");
        err.str("");
        return cli::historyCommand(std::get<cli::HistoryOptions>(parsed), console, files);
    }
};

}  // namespace

TEST(HistoryCommand, EachCopyIsRecordedAndComparedWithTheLast) {
    Scene scene;
    EXPECT_EQ(scene.run(0.5), 0);
    // The first run has nothing before it to be compared with, so no comparison line is printed.
    EXPECT_EQ(scene.out.str().find("前回"), std::string::npos);
    EXPECT_EQ(scene.run(1), 0);
    // Twice the time for the same bytes halves the speed: 16.78 Mbps before, about 8.39 Mbps now,
    // hence -50 %.
    EXPECT_NE(scene.out.str().find("): 16.78 Mbps → 今回 -50 %\n"), std::string::npos) << scene.out.str();
    EXPECT_EQ(scene.err.str(), "");

    scene.options.json = true;
    EXPECT_EQ(scene.run(0.5), 0);
    const auto report = nlohmann::json::parse(scene.out.str());
    EXPECT_EQ(report["history"]["recorded"], true);
    EXPECT_EQ(report["history"]["id"], 3);
    // The run just recorded has id 3 but isn't counted among those it is compared with: two
    // earlier ones.
    EXPECT_EQ(report["history"]["same_drives"]["runs"], 2);
    // Compared with the run just before, not the first: from 8.39 back to 16.78 Mbps is +100 %.
    // Against the first run it would be 0.
    EXPECT_EQ(report["history"]["previous"]["change_percent"], 100.0);

    // The listing, newest first; by path, on the drive under it.
    const std::string file = scene.dir / "history.sqlite3";
    EXPECT_EQ(scene.history({"--history", "--history-file", file.c_str(), "--csv"}), 0);
    std::istringstream rows(scene.out.str());
    std::string header, newest;
    std::getline(rows, header);
    std::getline(rows, newest);
    // The columns for people come first, under Japanese headings; the raw values follow, starting
    // at the bytes column.
    EXPECT_EQ(header.substr(0, header.find(",bytes,")), "番号,日時,転送元,転送先,サイズ,転送速度,持続速度,結果");
    EXPECT_EQ(newest.substr(0, 2), "3,");
    EXPECT_NE(newest.find(",1 Mバイト,16.78 Mbps,"), std::string::npos) << newest;
    // The raw part of the same row: 1048576 bytes, 0.5 seconds, and the speeds in bit/s without
    // rounding.
    EXPECT_NE(newest.find(",1048576,0.5,16777216,16777216,," + scene.options.source + "," + scene.options.destination),
              std::string::npos)
        << newest;
    const std::string source = scene.options.source;
    // All three runs are on the drive under this path, so it is the limit that cuts the list to
    // two.
    EXPECT_EQ(scene.history({"--history", "--json", "--limit", "2", "--history-file", file.c_str(), source.c_str()}),
              0);
    const auto listed = nlohmann::json::parse(scene.out.str());
    ASSERT_EQ(listed["runs"].size(), 2u);
    EXPECT_EQ(listed["runs"][0]["record"]["outcome"], "copied");
    EXPECT_FALSE(listed["runs"][0]["samples"].empty());

    // Forgetting asks first; a script says --yes.
    EXPECT_EQ(scene.history({"--history", "--history-file", file.c_str(), "--forget", "1", "2"}), 1);
    // The count of 3 in the message also shows that the unconfirmed --forget above removed
    // nothing.
    EXPECT_EQ(scene.history({"--history", "--history-file", file.c_str(), "--forget-all", "--yes"}), 0);
    EXPECT_EQ(scene.err.str(), "3 件を削除しました\n");
}

TEST(HistoryCommand, AHistoryThatCannotBeWrittenChangesNothingElse) {
    Scene scene;
    // A page of plain letters has no SQLite header, so it cannot be opened as a database.
    writeFile(scene.options.historyFile, std::string(4096, 'x'));
    EXPECT_EQ(scene.run(0.5), 0);
    // The whole output is compared, so a stray comparison or error line on stdout would fail here.
    EXPECT_EQ(scene.out.str(),
              "ファイルサイズ 1 Mバイト\n処理時間 0.5 秒\n転送速度 16.78 Mbps (2.1 MB/s)\n転送元: vda\n転送先: vda\n");
    EXPECT_EQ(scene.err.str().rfind("履歴を記録できませんでした: ", 0), 0u) << scene.err.str();
    // The unusable file is left byte for byte as it was, not replaced with a new history.
    EXPECT_EQ(readFile(scene.options.historyFile), std::string(4096, 'x'));
    scene.options.json = true;
    EXPECT_EQ(scene.run(0.5), 0);
    const auto report = nlohmann::json::parse(scene.out.str());
    EXPECT_EQ(report["outcome"], "copied");
    EXPECT_EQ(report["history"]["recorded"], false);
    EXPECT_FALSE(report["history"]["error"].is_null());

    // --no-history: nothing is opened, made or said.
    Scene none;
    none.options.noHistory = true;
    none.options.json = true;
    EXPECT_EQ(none.run(0.5), 0);
    EXPECT_TRUE(nlohmann::json::parse(none.out.str())["history"].is_null());
    EXPECT_FALSE(std::filesystem::exists(none.options.historyFile));
    // Listing a history that doesn't exist is no error: status 0, and the message goes to stderr.
    EXPECT_EQ(none.history({"--history", "--history-file", none.options.historyFile.c_str()}), 0);
    EXPECT_EQ(none.err.str(), "記録された実行はありません\n");
}

// Listing only reads: on a full disk it still lists, where a reader that maps WAL's shared memory
// got "disk I/O error"; forgetting, which writes, says why it cannot.
TEST(HistoryCommand, AFullDiskStillLists) {
    TmpfsMount small("256k");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is refused here (root only)";
    ASSERT_EQ(::chmod(small.path().c_str(), 0700), 0);
    Scene scene;
    scene.options.historyFile = small / "history.sqlite3";
    ASSERT_EQ(scene.run(0.5), 0);
    const std::string bytes = readFile(scene.options.historyFile);
    // Takes up what is left of the small mount. The source and the copy live in the scene's own
    // folder, so only the history meets the full disk.
    writeFile(small / "filler", std::string(small.freeBytes(), 'x'));
    const std::string file = scene.options.historyFile;
    EXPECT_EQ(scene.history({"--history", "--history-file", file.c_str(), "--csv"}), 0) << scene.err.str();
    // The first "1," of the output stands right after the header's line end, so the first row is
    // run 1.
    EXPECT_EQ(scene.out.str().find("1,"), scene.out.str().find('\n') + 1) << scene.out.str();
    EXPECT_EQ(scene.err.str(), "");
    EXPECT_EQ(scene.history({"--history", "--history-file", file.c_str(), "--forget-all", "--yes"}), 1);
    EXPECT_EQ(scene.err.str().rfind("履歴を記録できませんでした: ", 0), 0u) << scene.err.str();
    // The refused deletion left the file unchanged. Comparing inside EXPECT_TRUE keeps a failure
    // from printing the database's bytes.
    EXPECT_TRUE(readFile(file) == bytes);
}

// A history damaged on disk (here its index's page) fails at the comparison's read and at the
// write; it is said once, and the runs, the status and the JSON are as with --no-history but for
// the JSON's history, which says why.
TEST(HistoryCommand, ADamagedHistoryChangesNothingButItsOwnLine) {
    // Runs one command with two repeats and returns its status with its JSON, ready to be compared
    // with that of another scene.
    const auto twoRuns = [](Scene& scene) {
        scene.options.json = true;
        scene.options.repeat = 2;
        scene.out.str("");
        scene.err.str("");
        // A start and an end for each repeat: the first takes 0.5 seconds, the second 0.25.
        scene.clock.readings = {45000.5, 45000.5 + 0.5 * ScriptedClock::kSecond, 45001.5,
                                45001.5 + 0.25 * ScriptedClock::kSecond};
        const int status = cli::measureCommand(scene.options, scene.console, scene.files, scene.clock, scene.runner);
        auto report = nlohmann::json::parse(scene.out.str());
        // Samples differ from one real copy to the next and would make the comparison of the two
        // reports fail.
        for (auto& run : report["runs"]) run.erase("samples");  // the copy's own moments
        return std::pair(status, report);
    };
    Scene damaged;
    EXPECT_EQ(damaged.run(0.5), 0);
    EXPECT_EQ(damaged.run(0.5), 0);
    damageIndexPage(damaged.options.historyFile);
    // Read after the damage, so the later check shows that the command neither repaired nor
    // changed the file.
    const std::string before = readFile(damaged.options.historyFile);
    auto [status, report] = twoRuns(damaged);
    EXPECT_EQ(status, 0);
    const std::string said = damaged.err.str();
    EXPECT_EQ(said.rfind("履歴を記録できませんでした: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;  // once for both runs
    EXPECT_EQ(readFile(damaged.options.historyFile), before);
    EXPECT_EQ(report["history"]["recorded"], false);
    EXPECT_FALSE(report["history"]["error"].is_null());

    Scene none;
    none.options.noHistory = true;
    // The report carries these paths, and each scene has its own folder. The first scene must
    // outlive this one's runs, since its folder holds the files.
    none.options.source = damaged.options.source;  // the same paths, for the same JSON
    none.options.destination = damaged.options.destination;
    auto [statusWithout, without] = twoRuns(none);
    EXPECT_EQ(statusWithout, 0);
    // The history is the one part allowed to differ; everything else must be equal, speeds
    // included, as both scenes got the same clock readings.
    report.erase("history");
    without.erase("history");
    EXPECT_EQ(report, without);
}

// Only a run whose copy moved data, or failed while moving it, is kept: one whose destination
// could not be made leaves the history untouched, not even made.
TEST(HistoryCommand, RunsThatNeverCopiedAreNotKept) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> arrange;
        bool kept;
    };
    // The first three fail before any data moves: a folder that isn't there, or a name of 300
    // letters where Linux file systems commonly allow 255 bytes. The last fails in the middle of
    // the copy.
    const Case cases[] = {
        {"a missing folder", [](Scene& s) { s.options.destination = s.dir / "missing/copy.bin"; }, false},
        {"a name that cannot be made", [](Scene& s) { s.options.destination = s.dir / std::string(300, 'n'); }, false},
        {"--discard into a missing folder",
         [](Scene& s) {
             s.options.discard = true;
             s.options.destination = s.dir / "missing/copy.bin";
         },
         false},
        {"a source that shrinks part way",
         [](Scene& s) {
             // Larger than the scene's usual source, so that cutting it to 1 MiB during the copy
             // takes away bytes still to be read.
             writeFile(s.options.source, patternBytes(8 << 20));
             s.files.duringCopy = [&s](std::uint64_t) { std::filesystem::resize_file(s.options.source, 1 << 20); };
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.arrange(scene);
        // Each case ends with status 1, so only the history tells a copy that began from one that
        // never did.
        EXPECT_EQ(scene.run(0.5), 1);
        if (!c.kept) {
            EXPECT_FALSE(std::filesystem::exists(scene.options.historyFile));
            continue;
        }
        auto opened = measure::History::open(scene.options.historyFile);
        ASSERT_TRUE(std::holds_alternative<measure::History>(opened)) << std::get<std::string>(opened);
        // Asks for far more than the one run expected, so a second record would show up in the
        // size check.
        const auto runs = std::get<measure::History>(opened).last(20).value();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].outcome, measure::Outcome::CopyFailed);
    }
}

// A run stopped part way is kept under its drives, as every other run is: its table row names
// them, not its paths, and a listing narrowed to the drive under a path finds it.
TEST(HistoryCommand, AStoppedRunIsKeptUnderItsDrives) {
    // Hands the measurement a stop token the test holds, so the stop can come from inside the copy
    // without a signal.
    struct Stopping : clitest::Here {
        std::stop_source stop;
        measure::Measurement run(const Step& measure, measure::RunStep) override {
            measure::CopyControl control;
            control.stop = stop.get_token();
            return measure(control);
        }
    };
    Scene scene;
    Stopping stopping;
    writeFile(scene.options.source, patternBytes(8 << 20));
    // Asks for the stop only once some bytes are written; a run that moved nothing might not be
    // kept at all.
    scene.files.duringCopy = [&](std::uint64_t done) {
        if (done > 0) stopping.stop.request_stop();
    };
    scene.clock.span(0.5);
    // Called directly because Scene::run() would use the scene's own runner. No signal is reported
    // here, so the status is 1 and not 128 plus a signal's number.
    EXPECT_EQ(cli::measureCommand(scene.options, scene.console, scene.files, scene.clock, stopping), 1);
    const std::string file = scene.options.historyFile, source = scene.options.source;
    // Narrowed by the source's path: the run is found only if it was stored with its drives.
    ASSERT_EQ(scene.history({"--history", "--json", "--history-file", file.c_str(), source.c_str()}), 0);
    const auto runs = nlohmann::json::parse(scene.out.str())["runs"];
    ASSERT_EQ(runs.size(), 1u) << scene.out.str();
    EXPECT_EQ(runs[0]["record"]["outcome"], "stopped");
    ASSERT_EQ(scene.history({"--history", "--history-file", file.c_str()}), 0);
    const std::string table = scene.out.str();
    // Run number, date and time, then both drives by name and the source's size of 8 MiB.
    EXPECT_TRUE(std::regex_search(table, std::regex("\n1 +[-0-9]+ [0-9:]+ +vda +vda +8 Mバイト"))) << table;
    EXPECT_EQ(table.find(source), std::string::npos) << table;
}

// The real program as a user or a script runs it: no display, real files, pipes and terminals.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <thread>
#include <fstream>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/cli_texts.h"
#include "measure/text/messages.h"
#include "program.h"
#include "support/altering_mount.h"
#include "support/bind_mount.h"
#include "support/loop_mount.h"
#include "support/read_throttle.h"
#include "support/silent_mount.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;
using clitest::Ended;
using clitest::OnTerminal;
namespace messages = measure::messages;

namespace {

constexpr std::size_t kSize = 20000000;  // "19.07 Mバイト"
const std::string kThreeLines =
    "^ファイルサイズ 19.07 Mバイト\n処理時間 [0-9.,]+ 秒\n転送速度 [0-9.,]+ [KMG]?bps \\([0-9.,]+ MB/s\\)\n";
// The time and rate of a copy stopped part way, each saying so with the same bytes it reached.
const std::string kStoppedLines =
    "処理時間 [0-9.,]+ 秒 \\(([0-9.,]+ [KMG]?バイト) で中止\\)\n転送速度 [0-9.,]+ [KMG]?bps \\(中止するまでの \\1\\)\n";
// After a run's results and course: the drives behind its ends, and how it compares with the
// earlier copies on them (whatever this machine's drives are, and whatever the history holds).
const std::string kAfterResults =
    "(転送元: [^\n]*\n)?(転送先: [^\n]*\n)?(前回 [^\n]*\n)?(同じドライブでの過去 [^\n]*\n)?";

bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The number of a time text such as "0.12 秒" (separators of the C locale).
double secondsOf(const std::string& text) { return std::stod(text); }

struct Program : ::testing::Test {
    TempDir dir;
    std::string source = dir / "source.bin", destination = dir / "copy.bin";
    std::string bytes = patternBytes(kSize);
    void SetUp() override { writeFile(source, bytes); }
};

}  // namespace

TEST_F(Program, CopiesAndPrintsTheWindowsThreeLines) {
    const Ended ended = clitest::run({source, destination});
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_TRUE(matches(ended.out, kThreeLines + kAfterResults + "$")) << ended.out;
    EXPECT_EQ(ended.err, "");  // no progress line where standard error is no terminal
    EXPECT_EQ(readFile(destination), bytes);
}

// Two runs of the program at once, into one history: both measure, and both are kept.
TEST_F(Program, TwoRunsAtOnceAreBothKeptInTheHistory) {
    const std::string history = dir / "history.sqlite3";
    Ended ended[2];
    {
        std::jthread first([&] {
            ended[0] = clitest::run({"--json", "--history-file", history, source, dir / "one"});
        });
        std::jthread second([&] {
            ended[1] = clitest::run({"--json", "--history-file", history, source, dir / "two"});
        });
    }
    std::set<long long> ids;
    for (const Ended& run : ended) {
        ASSERT_EQ(run.status, 0) << run.err;
        const auto report = nlohmann::json::parse(run.out);
        EXPECT_EQ(report["history"]["recorded"], true) << run.out;
        ids.insert(report["history"]["id"].get<long long>());
    }
    EXPECT_EQ(ids, (std::set<long long>{1, 2}));
    const Ended listed = clitest::run({"--history", "--json", "--history-file", history});
    EXPECT_EQ(nlohmann::json::parse(listed.out)["runs"].size(), 2u) << listed.out;
}

TEST_F(Program, EveryRefusalAndFailureWithItsTextAndStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;  // standard error, as a pattern
        int status;
        std::string out = "^$";  // standard output, as a pattern
    };
    writeFile(dir / "existing", "keep me");
    std::filesystem::create_directories(dir / "folder/source.bin");  // the copy's name in it is a folder
    writeFile(dir / "-x", bytes);  // large enough that the copy never ends within the clock's millisecond
    // A copy that failed before moving a byte has no time or rate: its error alone says what happened.
    const std::string nothingCopied = "^ファイルサイズ 19.07 Mバイト\n" + kAfterResults + "$";
    const Case cases[] = {
        {"missing source", {dir / "nothing", destination}, std::string("^") + messages::kSourceMissing + "\n$", 1},
        {"same file", {source, dir / "./source.bin"}, std::string("^") + messages::kSameFile + "\n$", 1},
        {"existing destination, no terminal",
         {source, dir / "existing"},
         std::string("^") + cli::texts::kCannotAsk + "\n$",
         1},
        // A failed copy's text, then the step and the system's words for what failed.
        {"destination in a missing folder",
         {source, dir / "no/copy"},
         std::string("^") + messages::kCopyFailed + "\n.+: ファイルまたはフォルダがありません\n$",
         1,
         nothingCopied},
        {"the copy's name in the folder is a folder",
         {source, dir / "folder"},
         std::string("^") + messages::kCopyFailed + "\n.+: フォルダです\n$",
         1,
         nothingCopied},
        {"a missing path", {source}, "^transfer-speed: .*\n.*--help", 2},
        {"an unknown option", {"--fast", source, destination}, "^transfer-speed: .*--fast", 2},
        {"a name like an option after --", {"--", dir / "-x", destination}, "^$", 0, "^ファイルサイズ 19.07 Mバイト\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(destination);
        const Ended ended = clitest::run(c.arguments);
        EXPECT_EQ(ended.status, c.status);
        EXPECT_TRUE(matches(ended.err, c.err)) << ended.err;
        EXPECT_TRUE(matches(ended.out, c.out)) << ended.out;
    }
    EXPECT_EQ(readFile(dir / "existing"), "keep me");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder/source.bin"));

    // --yes answers the question: the destination is replaced.
    const Ended replaced = clitest::run({"--yes", source, dir / "existing"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(readFile(dir / "existing"), bytes);

    const Ended version = clitest::run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "transfer-speed 1.0\n");
}

// A folder as the destination, as `cp` takes one: the copy is made in it under the source's name,
// and all that holds for a destination's name holds for that name, links planted there too.
TEST_F(Program, AFolderAsTheDestinationTakesTheCopyUnderTheSourcesName) {
    const std::string into = dir / "into", atName = into + "/source.bin", victim = dir / "victim";
    std::filesystem::create_directory(dir / "victim-folder");
    ASSERT_EQ(::symlink(into.c_str(), (dir / "link").c_str()), 0);
    const auto plantFile = [&] { writeFile(atName, "old"); };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void()> plant;
        int status;
        std::optional<std::string> atName;  // the bytes of the regular file left there; none: nothing there
        std::string err = "^$";
    };
    const Case cases[] = {
        {"a folder", {source, into}, nullptr, 0, bytes},
        {"a folder with a trailing slash", {source, into + "/"}, nullptr, 0, bytes},
        {"a link to a folder", {source, dir / "link"}, nullptr, 0, bytes},
        {"a file at the name, no one to ask",
         {source, into},
         plantFile,
         1,
         "old",
         std::string("^") + cli::texts::kCannotAsk + "\n$"},
        {"a file at the name, --yes", {"--yes", source, into}, plantFile, 0, bytes},
        {"a link to another file at the name, --yes",
         {"--yes", source, into},
         [&] { ASSERT_EQ(::symlink(victim.c_str(), atName.c_str()), 0); },
         0,
         bytes},
        {"a link to another folder at the name",
         {"--yes", source, into},
         [&] { ASSERT_EQ(::symlink((dir / "victim-folder").c_str(), atName.c_str()), 0); },
         1,
         std::nullopt,
         std::string("^") + messages::kCopyFailed + "\n"},
        {"--discard leaves the folder as it was", {"--discard", source, into}, plantFile, 0, "old"},
        {"--discard into an empty folder", {"--discard", source, into}, nullptr, 0, std::nullopt},
        {"--repeat 2", {"--repeat", "2", source, into}, nullptr, 0, bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(into);
        std::filesystem::create_directory(into);
        writeFile(victim, "keep me");
        if (c.plant) c.plant();
        const Ended ended = clitest::run(c.arguments);
        EXPECT_EQ(ended.status, c.status) << ended.err;
        EXPECT_TRUE(matches(ended.err, c.err)) << ended.err;
        struct stat status {};
        const bool there = ::lstat(atName.c_str(), &status) == 0;
        if (c.atName) {
            EXPECT_TRUE(there && S_ISREG(status.st_mode));
            EXPECT_TRUE(readFile(atName) == *c.atName);
            EXPECT_EQ(namesIn(into), std::vector<std::string>{"source.bin"});
        } else if (c.plant) {
            EXPECT_TRUE(there && S_ISLNK(status.st_mode));  // left as it was
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(into));
        }
        EXPECT_EQ(readFile(victim), "keep me");
        EXPECT_TRUE(std::filesystem::is_empty(dir / "victim-folder"));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
        EXPECT_EQ(namesIn(dir.path()),
                  (std::vector<std::string>{"into", "link", "source.bin", "victim", "victim-folder"}));
    }

    // The report and the history name the file made, not the folder.
    std::filesystem::remove_all(into);
    std::filesystem::create_directory(into);
    const std::string history = dir / "history.sqlite3";
    const Ended ended = clitest::run({"--json", "--history-file", history, source, into + "/"});
    ASSERT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(nlohmann::json::parse(ended.out)["destination"], atName);
    const Ended listed = clitest::run({"--history", "--json", "--history-file", history});
    EXPECT_EQ(nlohmann::json::parse(listed.out)["runs"][0]["destination"], atName) << listed.out;
}

TEST_F(Program, RepeatsFromAColdSourceAndSummarises) {
    const Ended ended = clitest::run({"--repeat", "3", source, destination});
    ASSERT_EQ(ended.status, 0) << ended.err;
    const std::string run = kThreeLines.substr(1) + kAfterResults;
    EXPECT_TRUE(matches(ended.out,
                        "^1 回目\n" + run + "2 回目\n" + run + "3 回目\n" + run +
                            "3 回の集計\n"
                            "処理時間 中央値 [0-9.,]+ 秒 / 最小 [0-9.,]+ 秒 / 最大 [0-9.,]+ 秒\n"
                            "転送速度 中央値 [0-9.,]+ [KMG]?bps / 最小 [0-9.,]+ [KMG]?bps / 最大 [0-9.,]+ [KMG]?bps\n"
                            "(前回 [^\n]*\n)?(同じドライブでの過去 [^\n]*\n)?$"))
        << ended.out;
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"copy.bin", "source.bin"}));
    EXPECT_EQ(readFile(destination), bytes);
}

// A series is compared once, after its summary, with the runs kept before it: none of its runs
// with another of it, in its lines and in its JSON.
TEST_F(Program, ASeriesIsComparedOnceWithTheRunsBeforeIt) {
    const std::string history = dir / "history.sqlite3";
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--yes", "--history-file", history});
        arguments.insert(arguments.end(), {source, destination});
        Ended ended = clitest::run(arguments);
        EXPECT_EQ(ended.status, 0) << ended.err;
        return ended;
    };
    const std::regex rate("転送速度 ([0-9.,]+ [KMG]?bps) \\([0-9.,]+ MB/s\\)\n");
    run({});
    const Ended second = run({});
    std::smatch secondRate;
    ASSERT_TRUE(std::regex_search(second.out, secondRate, rate)) << second.out;
    if (second.out.find("前回 (") == std::string::npos) GTEST_SKIP() << "the drives here have nothing that names them";

    const Ended series = run({"--repeat", "3"});
    const std::size_t summary = series.out.find("3 回の集計\n");
    ASSERT_NE(summary, std::string::npos) << series.out;
    const std::size_t compared = series.out.find("前回 (");
    EXPECT_GT(compared, summary) << series.out;
    EXPECT_EQ(series.out.find("前回 (", compared + 1), std::string::npos) << series.out;
    // Against the newest run before the series, of the two before it alone (three would add a spread).
    EXPECT_NE(series.out.find("): " + secondRate[1].str() + " → 今回 ", compared), std::string::npos) << series.out;
    EXPECT_EQ(series.out.find("同じドライブでの過去"), std::string::npos) << series.out;

    // Five runs before this series now: the JSON's comparison is the series', with them alone.
    const auto report = nlohmann::json::parse(run({"--json", "--repeat", "3"}).out);
    EXPECT_EQ(report["history"]["id"], 8) << report.dump();
    EXPECT_EQ(report["history"]["previous"]["id"], 5) << report.dump();
    EXPECT_EQ(report["history"]["same_drives"]["runs"], 5) << report.dump();
    // By the median run, as the summary names it.
    const double median = report["median"]["shown_bits_per_second"],
                 previous = report["history"]["previous"]["bits_per_second"];
    EXPECT_NEAR(report["history"]["previous"]["change_percent"].get<double>(), (median / previous - 1) * 100, 1e-6);
}

TEST_F(Program, JsonForScripts) {
    // On real file systems of known kinds where the test may mount them.
    TmpfsMount from("64M");
    LoopMount to("ext4", 128);
    const bool mounted = from.mounted() && to.mounted();
    const std::string src = mounted ? from / "source.bin" : source;
    const std::string dst = mounted ? to / "copy.bin" : destination;
    if (mounted) writeFile(src, bytes);

    const Ended ended = clitest::run({"--json", "--repeat", "2", src, dst});
    ASSERT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err, "");
    const auto report = nlohmann::json::parse(ended.out);  // one object and nothing else
    EXPECT_EQ(report["source"], src);
    EXPECT_EQ(report["destination"], dst);
    EXPECT_EQ(report["outcome"], "copied");
    EXPECT_EQ(report["exit_status"], 0);
    EXPECT_EQ(report["bytes"], kSize);
    EXPECT_EQ(report["size_text"], "19.07 Mバイト");
    ASSERT_EQ(report["runs"].size(), 2u);
    for (const auto& run : report["runs"]) {
        const double seconds = run["seconds"];
        EXPECT_GT(seconds, 0);
        EXPECT_NEAR(double(run["bits_per_second"]) * seconds, kSize * 8.0, kSize * 8e-9);
        // The line's time is the same span on the window's millisecond clock, to two decimals.
        EXPECT_NEAR(secondsOf(run["time_text"]), seconds, 0.0051 + 0.0011) << run;
    }
    const double first = report["runs"][0]["seconds"], second = report["runs"][1]["seconds"];
    // The median is the slower run by the rate shown (the earlier of two equal ones), not an average.
    const auto& slower =
        report["runs"][double(report["runs"][1]["shown_seconds"]) > double(report["runs"][0]["shown_seconds"]) ? 1 : 0];
    for (const char* figure : {"seconds", "bits_per_second", "shown_seconds", "shown_bits_per_second"})
        EXPECT_EQ(report["median"][figure], slower[figure]) << figure;
    EXPECT_DOUBLE_EQ(report["minimum"]["seconds"], std::min(first, second));
    EXPECT_DOUBLE_EQ(report["maximum"]["seconds"], std::max(first, second));
    EXPECT_TRUE(report["method"] == "splice" || report["method"] == "sendfile" || report["method"] == "read/write")
        << report["method"];
    EXPECT_TRUE(report["windowed"].is_boolean());
    if (mounted) {
        EXPECT_EQ(report["file_systems"]["source"], "tmpfs");
        EXPECT_EQ(report["file_systems"]["destination"], "ext2/3/4");
        EXPECT_EQ(report["method"], "splice");  // both take it
        const auto plain = nlohmann::json::parse(
            R"({"method": "splice", "fallbacks": [], "windowed": true, "windowing_refused_errno": null,
                "made": "unnamed", "replaced": null, "files_in_flight": null, "files_in_flight_reason": null})");
        EXPECT_EQ(report["copy"], plain);
        for (const auto& run : report["runs"]) EXPECT_EQ(run["copy"], plain);
    }

    // A failure still gives one object, saying how it ended; the text goes to standard error.
    const Ended failed = clitest::run({"--json", dir / "nothing", destination});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, std::string(messages::kSourceMissing) + "\n");
    const auto refusal = nlohmann::json::parse(failed.out);
    EXPECT_EQ(refusal["outcome"], "source missing");
    EXPECT_EQ(refusal["exit_status"], 1);
    EXPECT_EQ(refusal["error"], messages::kSourceMissing);
    EXPECT_TRUE(refusal["runs"].empty());
    EXPECT_TRUE(refusal["bytes"].is_null());
    if (!mounted) GTEST_SKIP() << "file-system kinds not checked: " << to.reason();
}

TEST_F(Program, TooFewDescriptorsToWatchForSignalsEndItBeforeAnythingIsDeleted) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "under the sanitizers their checks need descriptors of their own (a pipe for each look at memory)";
#endif
    // With descriptors 0 to 2 taken, 4 leaves one for the signals and none for the end of the
    // copy's thread; 5 leaves both, and none for the destination's folder after them.
    writeFile(destination, "keep me");
    for (const rlim_t descriptors : {4, 5}) {
        SCOPED_TRACE(descriptors);
        const Ended ended = clitest::run({"--json", "--yes", source, destination}, "/dev/null", [descriptors] {
            const rlimit limit{descriptors, descriptors};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        EXPECT_EQ(ended.status, 1) << ended.err;
        EXPECT_EQ(readFile(destination), "keep me");
        const auto report = nlohmann::json::parse(ended.out);  // one object, also now
        EXPECT_EQ(report["exit_status"], 1);
        EXPECT_EQ(report["error"], ended.err.substr(0, ended.err.find('\n')));
        if (descriptors == 4) {
            EXPECT_EQ(report["outcome"], "error");
            EXPECT_TRUE(matches(ended.err, std::string("^") + cli::texts::kCannotWatchSignals + " \\(.+\\)\n$"))
                << ended.err;
        }
    }
}

TEST_F(Program, JsonKeepsPathsThatAreNotUtf8) {
    const std::string odd = dir / "\xff\xfe-source";
    writeFile(odd, bytes);
    const Ended ended = clitest::run({"--json", odd, dir / "copy-\xe9"});
    ASSERT_EQ(ended.status, 0) << ended.err;
    const auto report = nlohmann::json::parse(ended.out);  // valid UTF-8, or this throws
    std::string back;
    const std::string hex = report["source_hex"];
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) back += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(back, odd);
    EXPECT_TRUE(report.contains("destination_hex"));
    EXPECT_EQ(readFile(dir / "copy-\xe9"), bytes);
}

TEST_F(Program, ProgressOnlyOnATerminalAndNeverOnStandardOutput) {
    // The line is drawn while the data moves: a copy of about a second and a half, from a source
    // read at 16 MiB/s.
    LoopMount slow("ext4", 128);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    const std::string slowSource = slow / "source.bin";
    writeFile(slowSource, bytes);
    ReadThrottle throttle(slow.deviceNumber(), std::uint64_t(16) << 20);
    if (!throttle.available()) GTEST_SKIP() << throttle.reason();
    OnTerminal shown({slowSource, destination}, true);
    ASSERT_TRUE(shown.started());
    ASSERT_TRUE(throttle.add(shown.pid()));
    shown.go();
    const Ended ended = shown.finish();
    EXPECT_EQ(ended.status, 0) << ended.err;
    // No \r, no escape; the course's line too, should the copy have taken three seconds.
    EXPECT_TRUE(matches(ended.out, kThreeLines + "(速度の推移 [^\n]+\n)?" + kAfterResults + "$")) << ended.out;
    // Drawn in place, then cleared.
    EXPECT_TRUE(matches(ended.err, "^\r[^\n]*%[^\n]*\x1b\\[K")) << ended.err;
    EXPECT_TRUE(matches(ended.err, "\r\x1b\\[K$")) << ended.err;

    std::filesystem::remove(destination);
    OnTerminal quiet({"--quiet", source, destination}, true);
    quiet.go();
    const Ended silent = quiet.finish();
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.err, "");
}

TEST_F(Program, OverwriteQuestionOnATerminal) {
    struct Case {
        const char* typed;
        int status;
        bool replaced;
        const char* outcome;  // in the JSON object, which agrees with the status
    };
    const Case cases[] = {{"y\r", 0, true, "copied"},      {"はい\r", 0, true, "copied"},
                          {"n\r", 1, false, "declined"},   {"\r", 1, false, "declined"},
                          {"\x04", 1, false, "declined"},    // end of input
                          {"\x03", 130, false, "stopped"},   // Ctrl-C
                          {"\x1c", 131, false, "stopped"}};  // Ctrl-\ (SIGQUIT)
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(c.typed) + (json ? " --json" : ""));
            writeFile(destination, "keep me");
            OnTerminal terminal(json ? std::vector<std::string>{"--json", source, destination}
                                     : std::vector<std::string>{source, destination},
                                json);
            terminal.go();
            ASSERT_TRUE(terminal.waitFor("上書きしますか？\r?\n.*\\[y/N\\] $"));
            terminal.type(c.typed);
            const Ended ended = terminal.finish();
            EXPECT_EQ(ended.status, c.status) << ended.err;
            EXPECT_TRUE(ended.exited);  // also after Ctrl-C: the question takes it as its "no"
            EXPECT_EQ(readFile(destination) == bytes, c.replaced);
            if (!c.replaced) {
                EXPECT_EQ(readFile(destination), "keep me");
            }
            if (json) {
                const auto report = nlohmann::json::parse(ended.out);
                EXPECT_EQ(report["outcome"], std::string(c.outcome));
                EXPECT_EQ(report["exit_status"], c.status);
            }
        }
    }
}

TEST_F(Program, WithStandardErrorInAFileTheQuestionIsAskedOnTheControllingTerminal) {
    const std::string log = dir / "errors.log";
    writeFile(destination, "keep me");
    OnTerminal terminal({source, destination}, {.errorFile = log});
    terminal.go();
    ASSERT_TRUE(terminal.waitFor("上書きしますか？\r?\n.*\\[y/N\\] $", std::chrono::seconds(10)));
    terminal.type("y\r");
    const Ended ended = terminal.finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_TRUE(readFile(destination) == bytes);
    EXPECT_EQ(readFile(log), "");  // the file holds what went wrong, not the question

    // Without a controlling terminal no one can be asked: refused as without a terminal. The
    // "y" typed at once would only be read by a program that asked anyway.
    writeFile(destination, "keep me");
    OnTerminal detached({source, destination}, {.errorFile = log, .controlling = false});
    detached.go();
    detached.type("y\r");
    const Ended refused = detached.finish();
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(readFile(destination) == "keep me");
    EXPECT_EQ(readFile(log), std::string(cli::texts::kCannotAsk) + "\n");
}

TEST_F(Program, SignalMidCopyStopsItAndLeavesNothing) {
    // A copy slow enough to interrupt for real: the source on its own file system, read at
    // 16 MiB/s, about three seconds for 48 MiB.
    LoopMount slow("ext4", 128);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    const std::string big = slow / "big.bin";
    writeFile(big, patternBytes(std::size_t(48) << 20));
    TempDir target;
    struct Case {
        const char* name;
        int signal;
        bool typed;  // Ctrl-C on the terminal, or a kill
        bool json = false;
    };
    for (const Case& c : {Case{"Ctrl-C", SIGINT, true}, Case{"SIGTERM", SIGTERM, false}, Case{"SIGHUP", SIGHUP, false},
                          Case{"SIGTERM, --json", SIGTERM, false, true}}) {
        SCOPED_TRACE(c.name);
        ReadThrottle throttle(slow.deviceNumber(), std::uint64_t(16) << 20);
        if (!throttle.available()) GTEST_SKIP() << throttle.reason();
        std::vector<std::string> arguments{big, target / "copy.bin"};
        if (c.json) arguments.insert(arguments.begin(), "--json");
        OnTerminal terminal(arguments, true);
        ASSERT_TRUE(throttle.add(terminal.pid()));
        terminal.go();
        // Under way: part of the copy is on the destination's drive.
        ASSERT_TRUE(terminal.waitFor("\r[1-9][0-9.,]* Mバイト  [0-9]+%"));
        if (c.typed)
            terminal.type("\x03");
        else
            ::kill(terminal.pid(), c.signal);
        const Ended ended = terminal.finish();
        EXPECT_EQ(ended.status, 128 + c.signal) << ended.err;
        // By itself: a killed process would leave nothing either, its unnamed copy gone with it.
        EXPECT_TRUE(ended.exited);
        EXPECT_TRUE(namesIn(target.path()).empty());
        if (!c.json) {
            // What it reached, said as such: no time or rate that would pass for the file's.
            EXPECT_TRUE(matches(ended.out, "^ファイルサイズ 48 Mバイト\n" + kStoppedLines)) << ended.out;
            continue;
        }
        const auto report = nlohmann::json::parse(ended.out);
        EXPECT_EQ(report["outcome"], "stopped");
        EXPECT_TRUE(report["runs"].empty());
        EXPECT_TRUE(report["median"].is_null());
        const auto& stopped = report["failed_run"];
        EXPECT_EQ(stopped["outcome"], "stopped");
        const std::uint64_t reached = stopped["bytes"];
        EXPECT_GT(reached, 0u);
        EXPECT_LT(reached, std::uint64_t(48) << 20);
        EXPECT_TRUE(matches(
            "処理時間 " + std::string(stopped["time_text"]) + "\n転送速度 " + std::string(stopped["rate_text"]) + "\n",
            "^" + kStoppedLines + "$"))
            << stopped;
    }
}

TEST_F(Program, EveryStopSignalMidCopyRemovesACopyMadeUnderItsName) {
    // The destination on FUSE, which refuses unnamed files: the copy is made under its name from
    // the start, so a signal that ended the program by its default action would leave the partial
    // copy there. The source on its own file system, read at 16 MiB/s.
    BindMount fuse;
    if (!fuse.mounted()) GTEST_SKIP() << fuse.reason();
    LoopMount slow("ext4", 128);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    const std::string big = slow / "big.bin";
    const std::string bigBytes = patternBytes(std::size_t(48) << 20);
    writeFile(big, bigBytes);
    ReadThrottle throttle(slow.deviceNumber(), std::uint64_t(16) << 20);
    if (!throttle.available()) GTEST_SKIP() << throttle.reason();
    const std::string copy = fuse.fuse() + "/copy.bin";
    auto signalledMidCopy = [&](int signal) {
        OnTerminal terminal({big, copy}, true);
        if (!throttle.add(terminal.pid())) return Ended{};
        terminal.go();
        // Part of it is on the drive, under the name.
        if (!terminal.waitFor("\r[1-9][0-9.,]* Mバイト  [0-9]+%")) return Ended{};
        ::kill(terminal.pid(), signal);
        return terminal.finish();
    };
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
                             SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(std::to_string(signal) + " " + (sigabbrev_np(signal) ? sigabbrev_np(signal) : "RT"));
        const Ended ended = signalledMidCopy(signal);
        EXPECT_EQ(ended.status, 128 + signal) << ended.err;
        EXPECT_TRUE(ended.exited);  // by itself, having cleaned up
        EXPECT_TRUE(matches(ended.out, "^ファイルサイズ 48 Mバイト\n" + kStoppedLines)) << ended.out;
        EXPECT_TRUE(namesIn(fuse.back()).empty());
    }
    // SIGPIPE is no stop but the copy's own write error: sent from outside, it changes nothing.
    const Ended piped = signalledMidCopy(SIGPIPE);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(readFile(copy), bigBytes);
}

TEST_F(Program, AFileSizeLimitFailsTheCopyInsteadOfEndingTheProgram) {
    // As under "ulimit -f 1024": a write past the limit raises SIGXFSZ, whose default action
    // would end the program; the copy takes it as the write's error instead. In a local folder
    // and, where it can be mounted, on FUSE, where the copy is made under its name.
    BindMount fuse;
    std::filesystem::create_directory(dir / "local");
    std::vector<std::string> folders{dir / "local"};
    if (fuse.mounted()) folders.push_back(fuse.fuse());
    const auto oneMebibyte = [] {
        const rlimit limit{rlim_t(1) << 20, rlim_t(1) << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const Ended ended = clitest::run({source, folder + "/copy.bin"}, "/dev/null", oneMebibyte);
        EXPECT_EQ(ended.status, 1) << ended.err;
        EXPECT_TRUE(ended.exited);
        EXPECT_TRUE(matches(ended.err, std::string("^") + messages::kCopyFailed + "\n.+: ファイルが大きすぎます\n$"))
            << ended.err;
        EXPECT_TRUE(namesIn(folder).empty());
    }
    if (!fuse.mounted()) GTEST_SKIP() << "checked in a local folder only: " << fuse.reason();
}

// What the window keeps in its boxes' details and says after its results, a script reads too: a
// failed copy's step and the system's words on a second line and in "error_detail", and a file
// named twice through a FUSE mount as a note on standard error and in "notes".
TEST_F(Program, WhatFailedAndWhatTheFiguresDoNotSay) {
    TmpfsMount small("1m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    // Told not to compare the free space first, the copy fills the drive and fails there.
    const Ended full = clitest::run({"--json", "--no-space-check", source, small / "copy.bin"});
    EXPECT_EQ(full.status, 1);
    const auto failed = nlohmann::json::parse(full.out);
    EXPECT_EQ(failed["outcome"], "copy failed");
    const std::string step = failed["error_detail"]["step"];
    EXPECT_TRUE(step == "transfer" || step == "flush") << step;
    EXPECT_EQ(failed["error_detail"]["errno"], ENOSPC);
    EXPECT_EQ(failed["error_detail"]["message"], std::strerror(ENOSPC));
    EXPECT_EQ(failed["error_detail"]["errno_name"], "ENOSPC");
    EXPECT_TRUE(matches(full.err, std::string("^") + messages::kCopyFailed + "\n.+: ドライブの空き容量が足りません\n$"))
        << full.err;
    // What the figures would not say either: the destination was in memory.
    ASSERT_EQ(failed["notes"].size(), 1u);
    EXPECT_EQ(failed["notes"][0]["code"], "memory_destination");

    BindMount mount;
    if (!mount.mounted()) GTEST_SKIP() << mount.reason();
    // One file through a FUSE mount of its folder: refused as one file before it is deleted.
    writeFile(mount.back() + "/precious.bin", bytes);
    const Ended twice =
        clitest::run({"--json", "--yes", mount.fuse() + "/precious.bin", mount.back() + "/precious.bin"});
    EXPECT_EQ(twice.status, 1) << twice.err;
    EXPECT_EQ(twice.err, std::string(messages::kSameFile) + "\n");
    const auto refused = nlohmann::json::parse(twice.out);
    EXPECT_EQ(refused["outcome"], "same file");
    EXPECT_TRUE(readFile(mount.back() + "/precious.bin") == bytes);
}

// A copy that runs out of space part way (told not to compare the free space first) is no result: its lines say that it
// failed and how far it got, the JSON keeps it out of "runs" and the median, in a "failed_run" of its own, and the
// history keeps it as failed, without a rate and never compared with.
TEST_F(Program, ACopyThatFailsPartWaySaysSoAndIsNoResult) {
    TmpfsMount small("1m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string history = dir / "history.sqlite3";
    const std::string failedLines =
        "処理時間 [0-9.,]+ 秒 \\(([0-9.,]+ [KMG]?バイト) で失敗\\)\n転送速度 [0-9.,]+ [KMG]?bps \\(失敗するまでの "
        "\\1\\)\n";
    const Ended lines = clitest::run({"--no-space-check", "--history-file", history, source, small / "copy.bin"});
    EXPECT_EQ(lines.status, 1);
    std::smatch said;
    ASSERT_TRUE(std::regex_search(lines.out, said, std::regex("^ファイルサイズ 19.07 Mバイト\n" + failedLines)))
        << lines.out;
    EXPECT_NE(said[1], "19.07 Mバイト");
    EXPECT_TRUE(matches(lines.err, std::string("^") + messages::kCopyFailed + "\n")) << lines.err;
    EXPECT_TRUE(namesIn(small.path()).empty());

    const Ended json =
        clitest::run({"--json", "--no-space-check", "--history-file", history, source, small / "copy.bin"});
    EXPECT_EQ(json.status, 1);
    const auto report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["outcome"], "copy failed");
    EXPECT_TRUE(report["runs"].empty());
    EXPECT_TRUE(report["median"].is_null());
    const auto& failed = report["failed_run"];
    EXPECT_EQ(failed["outcome"], "copy failed");
    const std::uint64_t reached = failed["bytes"];
    EXPECT_GT(reached, 0u);
    EXPECT_LE(reached, 1u << 20);
    const double shownSeconds = failed["shown_seconds"];
    if (shownSeconds > 0) {
        EXPECT_NEAR(double(failed["shown_bits_per_second"]), reached * 8 / shownSeconds, 1);
    }
    EXPECT_TRUE(matches(
        "処理時間 " + std::string(failed["time_text"]) + "\n転送速度 " + std::string(failed["rate_text"]) + "\n",
        "^" + failedLines + "$"))
        << failed;

    // Both kept as the failures they were; a complete copy to the same kind of drive after them
    // has nothing to be compared with.
    const auto listed = nlohmann::json::parse(clitest::run({"--history", "--json", "--history-file", history}).out);
    ASSERT_EQ(listed["runs"].size(), 2u);
    for (const auto& run : listed["runs"]) EXPECT_EQ(run["record"]["outcome"], "copy failed");
    const Ended table = clitest::run({"--history", "--history-file", history});
    EXPECT_TRUE(matches(table.out, "  -  +-  +失敗\n[^\n]*  -  +-  +失敗\n$")) << table.out;
    TmpfsMount large("30m");
    if (!large.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const Ended complete = clitest::run({"--json", "--history-file", history, source, large / "copy.bin"});
    ASSERT_EQ(complete.status, 0) << complete.err;
    const auto kept = nlohmann::json::parse(complete.out);
    EXPECT_TRUE(kept["failed_run"].is_null());
    EXPECT_EQ(kept["history"]["recorded"], true);
    EXPECT_TRUE(kept["history"]["previous"].is_null()) << kept["history"];
}

// A drive that slows down part way: the source is read at 32 MiB/s until its device has
// delivered 96 MiB, then at 8 MiB/s. The course shows the drop where it happened, at both
// speeds, in the JSON's phases, the CSV of --samples and the SVG of --chart.
TEST_F(Program, ADriveThatSlowsDownShowsTwoPhases) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a matter of the rates the kernel lets through, which the sanitizers' slower copy may not reach";
#endif
    constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
    constexpr std::uint64_t kFast = 32 * kMiB, kSlow = 8 * kMiB, kBreak = 96 * kMiB, kSize = 2 * kBreak;
    LoopMount slow("ext4", 300);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    const std::string big = slow / "big.bin";
    writeFile(big, patternBytes(std::size_t(kSize)));
    ReadThrottle throttle(slow.deviceNumber(), kFast);
    if (!throttle.available()) GTEST_SKIP() << throttle.reason();
    // Written to memory, so that only the source's drive sets the pace, whatever else the
    // machine's disk is doing.
    TmpfsMount target("300m");
    if (!target.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string samples = target / "course.csv";

    // The device's own count of sectors read, as /sys/block/NAME/stat gives it.
    const std::string stat = "/sys/block/" + slow.blockName() + "/stat";
    auto bytesRead = [&] {
        std::ifstream in(stat);
        std::uint64_t reads = 0, merged = 0, sectors = 0;
        in >> reads >> merged >> sectors;
        return sectors * 512;
    };
    const std::uint64_t before = bytesRead();
    const std::string chart = target / "course.svg";
    OnTerminal program({"--json", "--samples", samples, "--chart", chart, big, target / "copy.bin"}, true);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(throttle.add(program.pid()));
    std::atomic<bool> done{false};
    std::thread slower([&] {
        while (!done && bytesRead() - before < kBreak) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        throttle.limit(kSlow);
    });
    program.go();
    const Ended ended = program.finish();
    done = true;
    slower.join();
    ASSERT_EQ(ended.status, 0) << ended.err;

    const auto report = nlohmann::json::parse(ended.out);
    const auto& run = report["runs"][0];
    ASSERT_EQ(run["phases"].size(), 2u) << run["phases"];
    const double breakAt = run["phases"][0]["to_bytes"];
    EXPECT_NEAR(breakAt, double(kBreak), 0.15 * double(kBreak));
    EXPECT_NEAR(double(run["phases"][0]["bits_per_second"]), kFast * 8.0, 0.15 * kFast * 8.0);
    EXPECT_NEAR(double(run["phases"][1]["bits_per_second"]), kSlow * 8.0, 0.15 * kSlow * 8.0);
    EXPECT_LE(double(run["slowest_second_bps"]), double(run["phases"][1]["bits_per_second"]) * 1.15);
    EXPECT_GE(double(run["fastest_second_bps"]), double(run["phases"][0]["bits_per_second"]) * 0.85);
    EXPECT_EQ(run["samples"].back()[1], kSize);

    // The CSV: its header, then one row per sample, times rising and bytes never falling.
    std::ifstream csv(samples);
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, "seconds,bytes,bits_per_second\r");
    std::size_t rows = 0;
    double lastSeconds = -1;
    std::uint64_t lastBytes = 0;
    while (std::getline(csv, line)) {
        double seconds = 0, rate = 0;
        unsigned long long bytes = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%llu,%lf", &seconds, &bytes, &rate), 3) << line;
        EXPECT_GE(seconds, lastSeconds);
        EXPECT_GE(bytes, lastBytes);
        lastSeconds = seconds;
        lastBytes = bytes;
        ++rows;
    }
    EXPECT_EQ(rows, run["samples"].size());

    // The chart: an SVG document with the rate's line and the two phases' level lines, and the
    // legend's stroke of a phase line.
    const std::string svg = readFile(chart);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<polyline"), std::string::npos);
    std::string parsed;
    if (runQuietly("command -v python3")) {
        EXPECT_TRUE(
            runQuietly("python3 -c 'import sys, xml.etree.ElementTree as t; "
                       "r = t.parse(sys.argv[1]).getroot(); "
                       "print(sum(1 for e in r.iter() if e.get(\"stroke-width\") == \"2.5\"))' '" +
                           chart + "'",
                       &parsed))
            << parsed;
        EXPECT_EQ(parsed, "3");
    }
}

// --verify reads each copy back from its drive and compares it with the source: equal on a disk
// that keeps what it is given; through a file system that changes one byte as it is read back,
// the offset of that byte, status 1, and the copy kept to be looked at.
TEST_F(Program, VerifyReadsTheCopyBackAndNamesTheFirstDifference) {
    const Ended equal = clitest::run({"--verify", source, destination});
    EXPECT_EQ(equal.status, 0) << equal.err;
    EXPECT_TRUE(matches(equal.out, "\n検証: 一致 \\(読み戻し [0-9.,]+ [KMG]?bps\\)\n$")) << equal.out;

    AlteringMount altering(1000000);
    if (!altering.mounted()) GTEST_SKIP() << altering.reason();
    const std::string copy = altering.mount() + "/copy.bin";
    const Ended changed = clitest::run({"--verify", source, copy});
    EXPECT_EQ(changed.status, 1) << changed.err;
    EXPECT_TRUE(matches(changed.out, "\n検証: 不一致 \\(1,000,000 バイト目\\)\n$")) << changed.out;
    EXPECT_TRUE(readFile(altering.back() + "/copy.bin") == bytes);  // kept, and right on its drive

    std::filesystem::remove(altering.back() + "/copy.bin");
    const Ended json = clitest::run({"--json", "--verify", source, copy});
    EXPECT_EQ(json.status, 1);
    const auto report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["outcome"], "verify failed");
    EXPECT_EQ(report["verify"]["equal"], false);
    EXPECT_EQ(report["verify"]["first_difference"], 1000000);
}

// A name that is not UTF-8 keeps its bytes wherever the JSON names it, beside its text as "_hex":
// the file inside a folder that its copy failed at (in the run's own record too, as the history
// keeps it), and the image a loop device reads, renamed after it was attached. The read-back's
// first different file: command_test.cpp.
TEST_F(Program, PathsThatAreNotUtf8KeepTheirBytesInTheJson) {
    const std::string name =
        "\xff"
        "big.bin";  // 0xff is never part of UTF-8
    const std::string hexOfName = "ff6269672e62696e";
    std::filesystem::create_directory(dir / "tree");
    writeFile(dir / ("tree/" + name), patternBytes(std::size_t(3) << 20));
    TmpfsMount small("1m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string history = dir / "history.sqlite3";
    const Ended full =
        clitest::run({"--json", "--no-space-check", "--history-file", history, dir / "tree", small / "copy"});
    EXPECT_EQ(full.status, 1) << full.err;
    const auto failed = nlohmann::json::parse(full.out);
    const auto kept = nlohmann::json::parse(clitest::run({"--history", "--json", "--history-file", history}).out);
    ASSERT_EQ(kept["runs"].size(), 1u) << kept;
    for (const auto& detail : {failed["error_detail"], kept["runs"][0]["record"]["error_detail"]}) {
        EXPECT_EQ(detail["errno"], ENOSPC);
        EXPECT_EQ(detail["path_hex"], hexOfName) << detail;
        EXPECT_EQ(detail["path"],
                  "\ufffd"
                  "big.bin");
    }

    LoopMount loop("ext4", 64);
    if (!loop.mounted()) GTEST_SKIP() << loop.reason();
    writeFile(loop / "source.bin", bytes);
    const std::string image = loop.image().substr(0, loop.image().rfind('/') + 1) + name;
    ASSERT_EQ(std::rename(loop.image().c_str(), image.c_str()), 0);
    const Ended copied = clitest::run({"--json", "--no-history", loop / "source.bin", destination});
    ASSERT_EQ(copied.status, 0) << copied.err;
    const auto report = nlohmann::json::parse(copied.out);
    const auto& disk = report["drives"]["source"][0];
    std::string imageHex;
    for (const unsigned char byte : image) {
        imageHex += "0123456789abcdef"[byte >> 4];
        imageHex += "0123456789abcdef"[byte & 15];
    }
    EXPECT_EQ(disk["image_hex"], imageHex) << disk;
    EXPECT_EQ(std::rename(image.c_str(), loop.image().c_str()), 0);
}

// The history's folder already silent when the command first looks at it, before the copy: a
// stop leaves that look, and the command ends as one stopped before its copy, nothing left.
TEST_F(Program, AStopWhileTheHistorysFolderHangsBeforeTheCopyEndsTheCommand) {
    std::optional<OnTerminal> program;  // goes after the mount: a program still stuck in it can then end
    SilentMount silent(SilentMount::SilentFrom::Look);
    if (!silent.mounted()) GTEST_SKIP() << silent.reason();
    const std::string metrics = dir / "speed.prom";
    OnTerminal& terminal =
        program.emplace(std::vector<std::string>{source, destination, "--yes", "--json", "--metrics", metrics,
                                                 "--history-file", silent.mount() + "/history.sqlite3"},
                        true);
    terminal.go();
    ASSERT_TRUE(silent.waitUntilAsked());
    ::kill(terminal.pid(), SIGTERM);
    ASSERT_TRUE(terminal.waitForOutput("\\}\n$"));
    silent.letGo();
    const Ended ended = terminal.finish();
    EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.err;
    const auto report = nlohmann::json::parse(ended.out);
    EXPECT_EQ(report["outcome"], "stopped");
    EXPECT_EQ(report["runs"].size(), 0u);
    EXPECT_TRUE(matches(readFile(metrics), "\ntransfer_speed_success(\\{[^}]*\\})? 0\n")) << readFile(metrics);
    EXPECT_FALSE(std::filesystem::exists(destination));
}

// Listing a history on a share that stopped answering waits in the kernel: a stop still ends it,
// by the signal's usual end, rather than being held back and dropped at the end.
TEST_F(Program, AStopEndsAHistoryListingThatHangs) {
    std::optional<OnTerminal> program;  // goes after the mount: a program still stuck in it can then end
    SilentMount silent(SilentMount::SilentFrom::Look);
    if (!silent.mounted()) GTEST_SKIP() << silent.reason();
    OnTerminal& terminal = program.emplace(
        std::vector<std::string>{"--history", "--history-file", silent.mount() + "/history.sqlite3"}, true);
    terminal.go();
    ASSERT_TRUE(silent.waitUntilAsked());
    ::kill(terminal.pid(), SIGTERM);
    // The look the kernel has handed to the file system is waited out even by a killed process:
    // once the file system goes, it fails, and the signal ends the program as it returns.
    silent.letGo();
    const Ended ended = terminal.finish();
    EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.err;
}

// The history in a folder that stopped answering (a home on a share whose server went away)
// holds the history's thread in the kernel, where no signal reaches it: a stop leaves it there,
// the run not kept, and the command ends with the run's JSON and metrics and 128 + the signal.
TEST_F(Program, AStopWhileTheHistoryHangsLeavesItAndEndsTheCommand) {
    struct Case {
        const char* name;
        int signal;
        bool typed;  // Ctrl-C on the terminal, or a kill
    };
    for (const Case& c : {Case{"Ctrl-C", SIGINT, true}, Case{"SIGTERM", SIGTERM, false}}) {
        SCOPED_TRACE(c.name);
        std::optional<OnTerminal> program;  // goes after the mount: a program still stuck in it can then end
        SilentMount silent;
        if (!silent.mounted()) GTEST_SKIP() << silent.reason();
        const std::string metrics = dir / "speed.prom";
        std::filesystem::remove(metrics);
        OnTerminal& terminal =
            program.emplace(std::vector<std::string>{source, destination, "--yes", "--json", "--metrics", metrics,
                                                     "--history-file", silent.mount() + "/history.sqlite3"},
                            true);
        terminal.go();
        // The copy is done and shown; the history's first look at its folder waits.
        ASSERT_TRUE(silent.waitUntilAsked());
        if (c.typed)
            terminal.type("\x03");
        else
            ::kill(terminal.pid(), c.signal);
        // The program has done all it does before its thread in the kernel is let go.
        ASSERT_TRUE(terminal.waitForOutput("\\}\n$"));
        silent.letGo();
        const Ended ended = terminal.finish();
        EXPECT_EQ(ended.status, 128 + c.signal) << ended.err;
        const auto report = nlohmann::json::parse(ended.out);
        EXPECT_EQ(report["outcome"], "copied");
        EXPECT_EQ(report["exit_status"], 128 + c.signal);
        EXPECT_EQ(report["runs"].size(), 1u);
        EXPECT_EQ(report["history"]["recorded"], false);
        EXPECT_EQ(report["history"]["error"], cli::texts::kHistoryLeftAtStop);
        EXPECT_TRUE(matches(readFile(metrics), "\ntransfer_speed_success(\\{[^}]*\\})? 0\n")) << readFile(metrics);
        EXPECT_EQ(readFile(destination), bytes);  // the copy stands
    }
}

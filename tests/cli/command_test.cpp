// The command's run on real files with a scripted clock: exit statuses, repeated runs, options.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <stop_token>

#include "cli/cli_texts.h"
#include "cli/command.h"
#include "cli/json_report.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "measure/text/messages.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"

using namespace testsupport;
namespace messages = measure::messages;

namespace {

// Runs each step here. On step `onRun` the signal `stopWith` comes: before the step, which it
// stops, or, when `late`, once the step has returned.
class HereRunner : public cli::Runner, public measure::MeasureRunner {
public:
    // Zero means that no signal comes. This must be set before the run starts, as steps are
    // counted only while it is non-zero.
    int stopWith = 0;
    // Counted from 1 over all timed steps and checks of the whole command, not per repetition:
    // with each side measured alone, the copy is step 3.
    unsigned onRun = 1;
    bool late = false;
    // Called after each step, with the signal already recorded. A test uses it to change the disk
    // between two steps, or throws from it, in which case the step's measurement is lost and the
    // exception leaves run().
    std::function<void()> afterEach;

    measure::RunRecord perform(const Job& job, std::uint64_t) override { return job(*this); }
    measure::Measurement run(const Step& measure, measure::RunStep) override {
        const bool now = stopWith != 0 && ++runs_ == onRun;
        std::stop_source stop;
        if (now && !late) stop.request_stop();
        const measure::Measurement measurement = measure(measure::CopyControl{stop.get_token(), {}, nullptr, {}});
        if (now) signal_ = stopWith;
        if (afterEach) afterEach();
        return measurement;
    }
    int signal() const override { return signal_; }

private:
    unsigned runs_ = 0;
    int signal_ = 0;
};

// 10 MiB, or 83,886,080 bits. Over 0.8 s that makes 104,857,600 bits per second, the "104.86 Mbps"
// of the expected texts.
constexpr std::size_t kSize = std::size_t(10) << 20;

struct Scene {
    TempDir dir;
    std::istringstream in;
    std::ostringstream out, err;
    cli::Console console{in, out, err};
    FaultFiles files;
    ScriptedClock clock;
    HereRunner runner;
    cli::MeasureOptions options;
    std::string bytes = patternBytes(kSize);

    Scene() {
        files.drives = [](int) { return measure::DriveEnd{}; };  // nothing known: the lines are the run's alone
        options.source = dir / "source.bin";
        options.destination = dir / "copy.bin";
        writeFile(options.source, bytes);
        clock.span(0.8);
    }
    int run() { return cli::measureCommand(options, console, files, clock, runner); }
    // Clock readings for `steps` timed steps of 0.8 s each (each side alone is timed as the copy is).
    void timedSteps(int steps) {
        clock.readings.clear();
        for (int step = 0; step < steps; ++step)
            clock.readings.insert(clock.readings.end(),
                                  {45000.5 + step, 45000.5 + step + 0.8 * ScriptedClock::kSecond});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

}  // namespace

// Each way to end is arranged on a fresh scene and checked by status, error text and files left. A
// run that copied gives 0, a refusal or failure 1, and a signal 128 plus its number: SIGINT is 2,
// so 130; SIGTERM is 15, so 143; SIGHUP is 1, so 129.
TEST(Command, ExitStatusForEveryWayARunEnds) {
    struct Case {
        const char* name;
        // Runs after the scene is built and before the command, so it can undo or replace what the
        // constructor set up.
        std::function<void(Scene&)> arrange;
        std::string error;  // on standard error, the window's box text; empty for none
        int status;
    };
    const std::string existing = "already here";
    const Case cases[] = {
        {"copied", [](Scene&) {}, "", 0},
        {"source missing", [](Scene& s) { std::filesystem::remove(s.options.source); }, messages::kSourceMissing, 1},
        {"same file", [](Scene& s) { s.options.destination = s.options.source; }, messages::kSameFile, 1},
        {"answered no",
         [&](Scene& s) {
             writeFile(s.options.destination, existing);
             // The question is put only to a terminal, so both this flag and the typed "n" are
             // needed. The next case has the same existing file without the flag and ends with the
             // text that it cannot ask.
             s.console.inIsTerminal = true;
             s.in.str("n\n");
         },
         "", 1},
        {"no terminal to ask on", [&](Scene& s) { writeFile(s.options.destination, existing); }, cli::texts::kCannotAsk,
         1},
        {"delete failed",
         [&](Scene& s) {
             writeFile(s.options.destination, existing);
             // Answers the overwrite question beforehand, so that the run gets as far as the
             // delete that is made to fail.
             s.options.yes = true;
             s.files.failDelete = true;
         },
         messages::kDeleteFailed, 1},
        {"copy failed", [](Scene& s) { s.files.failCopy = true; }, messages::kCopyFailed, 1},
        {"zero time", [](Scene& s) { s.clock.span(0); }, messages::kZeroTime, 1},
        {"stopped by Ctrl-C", [](Scene& s) { s.runner.stopWith = SIGINT; }, "", 130},
        {"stopped by SIGTERM", [](Scene& s) { s.runner.stopWith = SIGTERM; }, "", 143},
        {"stopped by SIGHUP", [](Scene& s) { s.runner.stopWith = SIGHUP; }, "", 129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.arrange(scene);
        EXPECT_EQ(scene.run(), c.status);
        const std::string err = scene.err.str();
        // Without an expected error only the word ERROR is ruled out, so other text on standard
        // error is allowed. Otherwise the last ERROR is compared, up to and including its line
        // end, which means that a new case's text must itself begin with ERROR.
        if (c.error.empty())
            EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
        else
            // A failed copy's text is followed by a line of what failed.
            EXPECT_EQ(err.substr(err.rfind("ERROR"), c.error.size() + 1), c.error + "\n") << err;
        if (c.status == 0) {
            EXPECT_EQ(readFile(scene.options.destination), scene.bytes);
        }
        // Only the signal cases have a status above 128. A stopped copy may leave neither the
        // destination nor a temporary file beside the source.
        if (c.status > 128) {
            EXPECT_EQ(scene.names(), std::vector<std::string>{"source.bin"});  // nothing left
        }
    }
}

TEST(Command, RepeatedRunsPrintEachRunAndTheSpreadAndKeepOnlyTheLastCopy) {
    Scene scene;
    scene.options.repeat = 3;
    constexpr double s = ScriptedClock::kSecond;
    scene.clock.readings = {45000.5, 45000.5 + 0.8 * s, 45001.5, 45001.5 + 0.4 * s, 45002.5, 45002.5 + 1.6 * s};
    EXPECT_EQ(scene.run(), 0);
    EXPECT_EQ(scene.out.str(),
              "1 回目\nファイルサイズ 10 Mバイト\n処理時間 0.8 秒\n転送速度 104.86 Mbps (13.11 MB/s)\n"
              "2 回目\nファイルサイズ 10 Mバイト\n処理時間 0.4 秒\n転送速度 209.72 Mbps (26.21 MB/s)\n"
              "3 回目\nファイルサイズ 10 Mバイト\n処理時間 1.6 秒\n転送速度 52.43 Mbps (6.55 MB/s)\n"
              "3 回の集計\n"
              "処理時間 中央値 0.8 秒 / 最小 0.4 秒 / 最大 1.6 秒\n"
              "転送速度 中央値 104.86 Mbps / 最小 52.43 Mbps / 最大 209.72 Mbps\n");
    EXPECT_EQ(scene.err.str(), "");
    EXPECT_EQ(scene.files.dropped.size(), 3u);  // every run reads a cold source
    EXPECT_EQ(scene.names(), (std::vector<std::string>{"copy.bin", "source.bin"}));
    EXPECT_EQ(readFile(scene.options.destination), scene.bytes);
}

// The lines and the JSON read one pair of readings per run: the JSON's full resolution is the
// same span as the lines' time, and so is the spread over the runs.
TEST(Command, TheJsonTimesAreTheClocksReadings) {
    Scene scene;
    scene.options.json = true;
    scene.options.repeat = 2;
    constexpr double s = ScriptedClock::kSecond;
    scene.clock.readings = {45000.5, 45000.5 + 0.8 * s, 45001.5, 45001.5 + 0.4 * s};
    EXPECT_EQ(scene.run(), 0);
    const auto report = nlohmann::json::parse(scene.out.str());
    ASSERT_EQ(report["runs"].size(), 2u);
    EXPECT_DOUBLE_EQ(double(report["runs"][0]["seconds"]), 0.8);
    EXPECT_EQ(report["runs"][0]["time_text"], "0.8 秒");
    EXPECT_DOUBLE_EQ(double(report["runs"][1]["seconds"]), 0.4);
    EXPECT_DOUBLE_EQ(double(report["runs"][1]["bits_per_second"]), double(kSize) * 8 / 0.4);
    // Of two runs the median is the slower one, not an average of both.
    EXPECT_DOUBLE_EQ(double(report["median"]["seconds"]), 0.8);
}

TEST(Command, RepeatedRunsNeverDeleteAFileThatTookTheCopysPlace) {
    Scene scene;
    scene.options.repeat = 2;
    // One pair is enough, as the second run has to end at the overwrite question, before the clock
    // is read.
    scene.clock.readings = {45000.5, 45000.5 + 0.8 * ScriptedClock::kSecond};
    // Someone puts their own file under the copy's name once the first run is done.
    scene.runner.afterEach = [&] {
        writeFile(scene.dir / "theirs", "their file");
        // The rename puts a different file under the same name, so the path alone no longer tells
        // whether it is the command's own copy.
        std::filesystem::rename(scene.dir / "theirs", scene.options.destination);
        scene.runner.afterEach = nullptr;
    };
    EXPECT_EQ(scene.run(), 1);
    EXPECT_EQ(readFile(scene.options.destination), "their file");
    EXPECT_EQ(scene.err.str(), std::string(cli::texts::kCannotAsk) + "\n");  // the question it was never told to answer
    // One finished run out of two gives no summary over the runs.
    EXPECT_EQ(scene.out.str().find("集計"), std::string::npos);
}

// A delete that a signal comes during, as it may while a large file's blocks are freed.
class SignalledDelete : public FaultFiles {
public:
    bool deleteDestination(const measure::Destination& destination) override {
        // To the process, as a signal from outside comes: the preparation runs on a step's thread.
        ::kill(::getpid(), SIGTERM);
        return FaultFiles::deleteDestination(destination);
    }
};

// A caller that asked for JSON must get a parsable report however the run ends. The first half
// throws out of a finished step, the second raises a signal during the delete, before any copy.
TEST(Command, JsonAlsoForAFailureNothingExpectedAndASignalBeforeTheCopy) {
    Scene failing;
    failing.options.json = true;
    failing.runner.afterEach = [] { throw std::runtime_error("the drive went away"); };
    EXPECT_EQ(failing.run(), 1);
    EXPECT_EQ(failing.err.str(), "ERROR: the drive went away\n");
    const auto failed = nlohmann::json::parse(failing.out.str());
    // This outcome is none of the names that describe() gives: the exception passed by the normal
    // end of a run, and its message is reported as the error.
    EXPECT_EQ(failed["outcome"], "error");
    EXPECT_EQ(failed["exit_status"], 1);
    EXPECT_EQ(failed["error"], "ERROR: the drive went away");

    // The real runner holds the signal back from its making: the run that follows stops at once.
    Scene signalled;
    signalled.options.json = signalled.options.yes = true;
    writeFile(signalled.options.destination, "already here");
    SignalledDelete files;
    int status = 0;
    {
        // The inner scope ends the runner, and with it its hold on the signals, before the results
        // are checked.
        cli::SignalRunner runner;
        // If the signal were not held back, SIGTERM's default action would end the whole test
        // program, so the test goes no further unless the runner is ready.
        ASSERT_EQ(runner.unavailable(), 0);
        status = cli::measureCommand(signalled.options, signalled.console, files, signalled.clock, runner);
    }
    EXPECT_EQ(status, 128 + SIGTERM);
    const auto stopped = nlohmann::json::parse(signalled.out.str());
    EXPECT_EQ(stopped["outcome"], "stopped");
    EXPECT_EQ(stopped["exit_status"], 128 + SIGTERM);
    EXPECT_TRUE(stopped["runs"].empty());
    EXPECT_EQ(signalled.names(), std::vector<std::string>{"source.bin"});  // deleted as told, and no copy
}

TEST(Command, ASignalOnceACopyIsNamedLeavesThatRunStandingAndOneThatStopsItLeavesNoFigures) {
    struct Case {
        const char* name;
        unsigned repeat, onRun;
        bool late;
        int status;
        const char* outcome;
        std::size_t runs;  // that stand, each with its lines
        bool copyLeft;
    };
    const Case cases[] = {
        {"stops the only copy", 1, 1, false, 143, "stopped", 0, false},
        {"stops the second of three", 3, 2, false, 143, "stopped", 1, false},
        {"after the only copy", 1, 1, true, 0, "copied", 1, true},
        {"after the last of three", 3, 3, true, 0, "copied", 3, true},
        {"after the first of three", 3, 1, true, 143, "stopped", 1, false},  // the series stops there
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (json ? ", --json" : ""));
            Scene scene;
            scene.options.repeat = c.repeat;
            scene.options.json = json;
            scene.clock.readings.clear();
            for (unsigned run = 0; run < c.repeat; ++run)
                scene.clock.readings.insert(scene.clock.readings.end(),
                                            {45000.5, 45000.5 + 0.8 * ScriptedClock::kSecond});
            scene.runner.stopWith = SIGTERM;
            scene.runner.onRun = c.onRun;
            scene.runner.late = c.late;
            EXPECT_EQ(scene.run(), c.status);
            EXPECT_EQ(scene.err.str(), "");
            const std::vector<std::string> left = c.copyLeft ? std::vector<std::string>{"copy.bin", "source.bin"}
                                                             : std::vector<std::string>{"source.bin"};
            EXPECT_EQ(scene.names(), left);
            const std::string out = scene.out.str();
            if (json) {
                const auto report = nlohmann::json::parse(out);
                EXPECT_EQ(report["outcome"], std::string(c.outcome));
                EXPECT_EQ(report["exit_status"], c.status);
                EXPECT_EQ(report["runs"].size(), c.runs);
                continue;
            }
            std::size_t timeLines = 0;
            for (std::size_t at = 0; (at = out.find("処理時間 0.8 秒\n", at)) != std::string::npos; ++at) ++timeLines;
            EXPECT_EQ(timeLines, c.runs) << out;
            EXPECT_EQ(out.find("集計") != std::string::npos, c.status == 0 && c.repeat > 1) << out;
        }
    }

    // The real runner: a signal that comes as the step returns its named copy is too late to stop
    // it, and stops the series after it.
    class SignalledOnceNamed : public FaultFiles {
    public:
        measure::CopyResult copyFile(const measure::Source& source, const measure::Destination& destination,
                                     const measure::CopyControl& control) override {
            const measure::CopyResult copied = FaultFiles::copyFile(source, destination, control);
            if (++copies == 1) ::kill(::getpid(), SIGTERM);
            return copied;
        }
        int copies = 0;
    };
    Scene scene;
    scene.options.json = true;
    scene.options.repeat = 2;
    scene.clock.readings = {45000.5, 45000.5 + 0.8 * ScriptedClock::kSecond, 45001.5,
                            45001.5 + 0.8 * ScriptedClock::kSecond};
    SignalledOnceNamed files;
    int status = -1;
    {
        cli::SignalRunner runner;
        status = cli::measureCommand(scene.options, scene.console, files, scene.clock, runner);
    }
    EXPECT_EQ(status, 128 + SIGTERM);
    const auto report = nlohmann::json::parse(scene.out.str());
    EXPECT_EQ(report["outcome"], std::string("stopped"));
    EXPECT_EQ(report["runs"].size(), 1u);
    EXPECT_EQ(files.copies, 1);
}

// A stop during a step that needs no name, or once the copy is complete, loses nothing: the
// old file stays while each side is measured alone, and a copy being read back stays with its
// course file, the outcome saying what is left and the status that the command was stopped.
TEST(Command, StopsAroundTheCopyLoseNothingAndSayWhatIsLeft) {
    struct Case {
        const char* name;
        bool split, verify;
        unsigned onRun;  // the step the signal comes during: each side, the copy, the check
        const char* outcome;
        std::string left;  // at the destination's name afterwards
    };
    const std::string old = "the old file";
    const std::string bytes = patternBytes(kSize);
    const Case cases[] = {
        {"reading alone", true, false, 1, "stopped", old},
        {"writing alone", true, false, 2, "stopped", old},
        {"the check of the copy", false, true, 2, "copied", bytes},
        {"the check after each side", true, true, 4, "copied", bytes},
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (json ? ", --json" : ""));
            Scene scene;
            scene.options.split = c.split;
            scene.options.verify = c.verify;
            scene.options.yes = true;
            scene.options.json = json;
            scene.options.samples = scene.dir / "course.csv";
            writeFile(scene.options.destination, old);
            scene.runner.stopWith = SIGINT;
            scene.runner.onRun = c.onRun;
            if (c.split) scene.timedSteps(3);
            EXPECT_EQ(scene.run(), 130) << scene.err.str();
            EXPECT_TRUE(readFile(scene.options.destination) == c.left);
            const bool copied = std::string(c.outcome) == "copied";
            // The course's file is written for a copy that stands, and only then.
            EXPECT_EQ(std::filesystem::exists(scene.options.samples), copied);
            EXPECT_EQ(scene.names().size(), copied ? 3u : 2u);
            if (!json) {
                EXPECT_EQ(scene.out.str().find(cli::texts::kVerifyStopped) != std::string::npos, copied)
                    << scene.out.str();
                continue;
            }
            const auto report = nlohmann::json::parse(scene.out.str());
            EXPECT_EQ(report["outcome"], c.outcome);
            EXPECT_EQ(report["exit_status"], 130);
            if (copied) {
                EXPECT_EQ(report["verify"]["stopped"], true);
                EXPECT_TRUE(report["verify"]["equal"].is_null());
            }
        }
    }
}

// Each side alone stands for a copy that then fails: its lines and its JSON say both.
TEST(Command, EachSideAloneIsSaidAlsoWhenTheCopyFails) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "lines");
        Scene scene;
        scene.options.split = true;
        scene.options.json = json;
        // Only the copy fails, so both sides have been measured by the time it does.
        scene.files.failCopy = true;
        // Three spans, for reading, writing and the copy: a failed copy is timed like any other.
        scene.timedSteps(3);
        EXPECT_EQ(scene.run(), 1) << scene.err.str();
        if (!json) {
            EXPECT_NE(scene.out.str().find(messages::kReadingAlone), std::string::npos) << scene.out.str();
            EXPECT_NE(scene.out.str().find(messages::kWritingAlone), std::string::npos) << scene.out.str();
            continue;
        }
        const auto report = nlohmann::json::parse(scene.out.str());
        EXPECT_EQ(report["outcome"], "copy failed");
        EXPECT_FALSE(report["read_alone"]["bits_per_second"].is_null()) << report;
        EXPECT_FALSE(report["write_alone"]["bits_per_second"].is_null()) << report;
    }
}

TEST(Command, OptionsAndTheirUsageErrors) {
    struct Case {
        std::vector<const char*> arguments;
        int status;  // -1: parsed
        std::string out;
    };
    const Case cases[] = {
        {{"-y", "-q", "--json", "--repeat", "3", "from", "to"}, -1, ""},
        {{"--yes", "--quiet", "--repeat=3", "--json", "from", "to"}, -1, ""},
        {{"--version"}, 0, "transfer-speed 1.0\n"},
        {{"from"}, 2, ""},
        {{"from", "to", "extra"}, 2, ""},
        {{"--repeat", "0", "from", "to"}, 2, ""},
        {{"--repeat", "-1", "from", "to"}, 2, ""},
        {{"--repeat", "many", "from", "to"}, 2, ""},
        {{"--bogus", "from", "to"}, 2, ""},
        {{"-x", "to"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"transfer-speed"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::ostringstream out, err;
        const auto parsed = cli::parseOptions(int(argv.size()), argv.data(), out, err);
        if (c.status < 0) {
            ASSERT_TRUE(std::holds_alternative<cli::MeasureOptions>(parsed));
            const cli::MeasureOptions& options = std::get<cli::MeasureOptions>(parsed);
            EXPECT_TRUE(options.yes && options.quiet && options.json);
            EXPECT_EQ(options.repeat, 3u);
            EXPECT_EQ(options.source + " " + options.destination, "from to");
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<int>(parsed));
        EXPECT_EQ(std::get<int>(parsed), c.status);
        EXPECT_EQ(out.str(), c.out);
        if (c.status == 2) {
            EXPECT_NE(err.str().find(cli::texts::kSeeHelp), std::string::npos) << err.str();
        }
    }

    // After "--" a name that looks like an option is a path.
    const char* dashed[] = {"transfer-speed", "--", "-x", "--yes"};
    std::ostringstream out, err;
    const auto parsed = cli::parseOptions(4, dashed, out, err);
    ASSERT_TRUE(std::holds_alternative<cli::MeasureOptions>(parsed)) << err.str();
    EXPECT_EQ(std::get<cli::MeasureOptions>(parsed).source, "-x");
    EXPECT_EQ(std::get<cli::MeasureOptions>(parsed).destination, "--yes");
    EXPECT_FALSE(std::get<cli::MeasureOptions>(parsed).yes);

    // --help tells the exit statuses.
    const char* help[] = {"transfer-speed", "--help"};
    std::ostringstream helpOut, helpErr;
    EXPECT_EQ(std::get<int>(cli::parseOptions(2, help, helpOut, helpErr)), 0);
    for (const char* shown :
         {"使用法: transfer-speed [OPTIONS] SOURCE DESTINATION", "--repeat N", "終了ステータス", "128+N"})
        EXPECT_NE(helpOut.str().find(shown), std::string::npos) << shown;
}

// The one --help lists every option of the three commands (the copy, --drives and --history),
// each on a line of its own with its description in the column; the other two's own --help keep
// that column too.
TEST(Command, HelpListsEveryOptionOfEveryCommandInOneColumn) {
    const auto helpOf = [](std::vector<const char*> arguments) {
        arguments.insert(arguments.begin(), "transfer-speed");
        std::ostringstream out, err;
        EXPECT_EQ(std::get<int>(cli::parseOptions(int(arguments.size()), arguments.data(), out, err)), 0);
        return out.str();
    };
    // The names at the start of each option's line ("  -y,--yes   ..."), and where its description starts.
    const auto listed = [](const std::string& help, std::set<std::string>& names, std::set<std::size_t>& columns) {
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  -", 0) != 0) continue;
            std::istringstream column(line.substr(2, line.find(' ', 2) - 2));
            for (std::string name; std::getline(column, name, ',');) names.insert(name);
            // After the names and their values ("--forget ID ..."), two blanks or more.
            const std::size_t gap = line.find("  ", 2);
            columns.insert(gap == std::string::npos ? gap : line.find_first_not_of(' ', gap));
        }
    };
    std::set<std::string> names;
    std::set<std::size_t> columns;
    listed(helpOf({"--help"}), names, columns);
    for (const std::string& name : cli::optionNames()) EXPECT_EQ(names.count(name), 1u) << name;
    for (const char* command : {"--drives", "--history"}) {
        SCOPED_TRACE(command);
        std::set<std::string> own;
        listed(helpOf({command, "--help"}), own, columns);
    }
    EXPECT_EQ(columns.size(), 1u) << "descriptions start in more than one column";
}

TEST(Command, ProgressLineText) {
    const measure::Separators separators;
    // Before the copy's first report: no rate to tell, nor a time left.
    EXPECT_EQ(cli::progressText(0, kSize, 0.26, std::nullopt, separators), "0 バイト  0%  0.2 秒");
    EXPECT_EQ(cli::progressText(kSize / 2, kSize, 1.25, 40e6, separators),
              "5 Mバイト  50%  1.2 秒  40 Mbps  残り 2 秒");
    EXPECT_EQ(cli::progressText(kSize, kSize, 2, 40e6, separators), "10 Mバイト  100%  2 秒  40 Mbps  残り 0 秒");
    // A folder's: the files done of those it holds, after the per cent.
    EXPECT_EQ(
        cli::progressText(kSize / 2, kSize, 1.25, 40e6, separators, cli::filesProgressText(1234, 9729, separators)),
        "5 Mバイト  50%  1,234 / 9,729 ファイル  1.2 秒  40 Mbps  残り 2 秒");
}

TEST(Command, PathsThatAreNotUtf8ComeBackExactlyFromTheirHexadecimal) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    cli::putPath(object, "plain", "/tmp/コピー.bin");
    // Bytes ff and fe occur nowhere in UTF-8, and e3 81 is a three-byte character that lacks its
    // last byte, so both an impossible and a cut-off sequence are covered.
    cli::putPath(object, "raw", "/tmp/\xff\xfe-\xe3\x81.bin");
    const auto parsed = nlohmann::json::parse(cli::jsonText(object));  // throws on invalid UTF-8
    EXPECT_EQ(parsed["plain"], "/tmp/コピー.bin");
    EXPECT_FALSE(parsed.contains("plain_hex"));
    // Two digits for each byte of the whole path, 14 bytes in 28 digits, so the exact name can be
    // rebuilt.
    EXPECT_EQ(parsed["raw_hex"], "2f746d702ffffe2de3812e62696e");
    // Only the part before the first invalid byte is compared, since the readable form cannot
    // carry the bytes after it unchanged.
    EXPECT_EQ(parsed["raw"].get<std::string>().substr(0, 5), "/tmp/");
}

// The real copy of a folder and its real read-back, the copy's file whose name is not UTF-8
// changed between them: the JSON names it with all its bytes, in the run's object too.
TEST(Command, TheFirstDifferentFileKeepsTheBytesOfItsNameInTheJson) {
    const std::string name =
        "\xff"
        "big.bin";  // 0xff is never part of UTF-8
    class ChangedAfterTheCopy : public FaultFiles {
    public:
        std::string changed;  // in the copy, once it is made
        measure::CopyResult copyTree(const measure::Source& top, const measure::Destination& destination,
                                     const measure::CopyControl& control,
                                     const measure::TreeOptions& options) override {
            const measure::CopyResult copied = FaultFiles::copyTree(top, destination, control, options);
            std::string bytes = readFile(destination.path() + "/" + changed);
            bytes[1000] ^= 1;
            writeFile(destination.path() + "/" + changed, bytes);
            return copied;
        }
    };
    for (const std::string& file : {name, std::string("big.bin")}) {
        SCOPED_TRACE(file == name ? "not UTF-8" : "UTF-8");
        Scene scene;
        ChangedAfterTheCopy files;
        files.drives = scene.files.drives;
        files.changed = file;
        scene.options.source = scene.dir / "tree";
        scene.options.destination = scene.dir / "copy";
        std::filesystem::create_directory(scene.options.source);
        writeFile(scene.options.source + "/" + file, scene.bytes);
        scene.options.json = scene.options.verify = true;
        EXPECT_EQ(cli::measureCommand(scene.options, scene.console, files, scene.clock, scene.runner), 1)
            << scene.err.str();
        const auto report = nlohmann::json::parse(scene.out.str());
        EXPECT_EQ(report["outcome"], "verify failed");
        ASSERT_EQ(report["runs"].size(), 1u);
        for (const auto& verify : {report["verify"], report["runs"][0]["verify"]}) {
            EXPECT_EQ(verify["equal"], false);
            if (file == name) {
                EXPECT_EQ(verify["first_different_path"],
                          "\ufffd"
                          "big.bin");
                EXPECT_EQ(verify["first_different_path_hex"], "ff6269672e62696e") << verify;
            } else {
                EXPECT_EQ(verify["first_different_path"], file);
                EXPECT_FALSE(verify.contains("first_different_path_hex")) << verify;
            }
        }
    }
}

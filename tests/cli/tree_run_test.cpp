// A folder as the source, through the real program: what it prints, writes as JSON and metrics,
// refuses and leaves behind, with every option that changes a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <csignal>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "measure/copy/pending_file.h"
#include "measure/text/messages.h"
#include "program.h"
#include "support/loop_mount.h"
#include "support/read_throttle.h"
#include "support/temp_dir.h"

using namespace testsupport;
using clitest::Ended;

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A small tree: nested folders, an empty one, files of a few sizes, a link and a FIFO.
void makeTree(const std::string& top) {
    fs::create_directories(top + "/a/b");
    fs::create_directories(top + "/empty");
    writeFile(top + "/one", patternBytes(1));
    writeFile(top + "/a/sixteen", patternBytes(16384));
    writeFile(top + "/a/b/big", patternBytes(1048577));
    writeFile(top + "/a/b/zero", "");
    ASSERT_EQ(::symlink("../one", (top + "/a/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((top + "/fifo").c_str(), 0644), 0);
}

// Every entry below `top`, with its kind and, for a file, its bytes, for an exact comparison.
std::vector<std::string> listing(const std::string& top) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string name = fs::relative(entry.path(), top).string();
        if (entry.is_symlink())
            entries.push_back("link " + name + " -> " + fs::read_symlink(entry.path()).string());
        else if (entry.is_directory())
            entries.push_back("folder " + name);
        else if (entry.is_regular_file())
            entries.push_back("file " + name + " " + std::to_string(std::hash<std::string>{}(readFile(entry.path()))));
        else
            entries.push_back("other " + name);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The source's listing as its copy must be: everything but the FIFO, which is skipped.
std::vector<std::string> copiedListing(const std::string& top) {
    std::vector<std::string> entries = listing(top);
    std::erase(entries, std::string("other fifo"));
    return entries;
}

// Names the copy's hidden folders would have, anywhere in `folder`.
std::vector<std::string> hiddenIn(const std::string& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(measure::kTemporaryNamePrefix))
            hidden.push_back(entry.path().filename());
    return hidden;
}

class TreeRun : public ::testing::Test {
protected:
    void SetUp() override { makeTree(source); }
    TempDir dir;
    std::string source = dir / "photos";
};

TEST_F(TreeRun, AFolderIsCopiedWholeAndSaidWithItsCountsEverywhere) {
    const std::string copy = dir / "copy", metrics = dir / "run.prom", samples = dir / "course.csv";
    const Ended ended =
        clitest::run({"--no-history", "--json", "--metrics", metrics, "--samples", samples, source, copy});
    ASSERT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(listing(copy), copiedListing(source));
    EXPECT_TRUE(hiddenIn(dir.path()).empty());

    const nlohmann::json report = nlohmann::json::parse(ended.out);
    const nlohmann::json& run = report["runs"][0];
    EXPECT_EQ(run["files"], 4);
    EXPECT_EQ(run["folders"], 4);  // the top, a, a/b and empty
    EXPECT_EQ(run["links"], 1);
    EXPECT_EQ(run["skipped"], 1);
    EXPECT_EQ(run["bytes"], 1 + 16384 + 1048577);
    EXPECT_TRUE(run["files_per_second"].is_number());
    // A copy this short has no fastest second to tell its data's time from its files'.
    EXPECT_TRUE(run["per_file_seconds"].is_null()) << run["per_file_seconds"];
    std::vector<std::string> codes;
    for (const auto& note : run["notes"]) codes.push_back(note["code"]);
    EXPECT_NE(std::find(codes.begin(), codes.end(), "warm_metadata"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "special_files_skipped"), codes.end());
    EXPECT_TRUE(contains(report["size_text"], "4 ファイル / "));

    EXPECT_TRUE(std::regex_search(readFile(metrics), std::regex("\ntransfer_speed_files\\{[^}]*\\} 4\n")))
        << readFile(metrics);
    EXPECT_TRUE(contains(readFile(metrics), "\ntransfer_speed_files_per_second{"));
    EXPECT_TRUE(readFile(samples).starts_with("seconds,bytes,bits_per_second,files\r\n"));

    const Ended lines = clitest::run({"--no-history", "--quiet", source, dir / "again"});
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_TRUE(contains(lines.out, "ファイルサイズ 4 ファイル / 1.02 Mバイト")) << lines.out;
    EXPECT_TRUE(contains(lines.out, "\nファイル処理 毎秒 ")) << lines.out;
    EXPECT_TRUE(contains(lines.out, " ファイル\n")) << lines.out;
    EXPECT_FALSE(contains(lines.out, "1 ファイルあたり")) << lines.out;
}

TEST_F(TreeRun, ACopyIntoTheSourceItselfIsRefusedBeforeAnythingIsMade) {
    const std::vector<std::string> before = listing(source);
    // The folder itself (its copy would go inside it, under its own name), one below, and a path
    // that reaches it through "..".
    for (const std::string& into : {source, source + "/a", source + "/a/b/new", source + "/a/../a/b"}) {
        const Ended ended = clitest::run({"--no-history", "--yes", source, into});
        EXPECT_EQ(ended.status, 1) << into;
        EXPECT_TRUE(contains(ended.err, measure::messages::kStepIntoSource)) << into << ended.err;
        EXPECT_EQ(listing(source), before) << into;
    }
}

// The folder typed takes the copy under the source's name, where an earlier copy stands.
TEST_F(TreeRun, AnExistingTreeIsAskedAboutAndReplacedOnlyWhenYesIsGiven) {
    const std::string into = dir / "backup", copy = into + "/photos";
    fs::create_directories(copy + "/old");
    writeFile(copy + "/old/keep", "old data");
    const std::vector<std::string> old = listing(copy);

    const Ended refused = clitest::run({"--no-history", source, into});  // no terminal to ask on
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(listing(copy), old);

    // On a terminal the question names the folder it would replace; "n" keeps it.
    clitest::OnTerminal asked({"--no-history", source, into}, false);
    asked.go();
    ASSERT_TRUE(asked.waitFor("同じ名前のフォルダ「photos」があります。置き換えますか？"));
    asked.type("n\r");
    EXPECT_EQ(asked.finish().status, 1);
    EXPECT_EQ(listing(copy), old);

    const Ended replaced = clitest::run({"--no-history", "--yes", source, into});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(listing(copy), copiedListing(source));
    EXPECT_TRUE(hiddenIn(into).empty());
}

TEST_F(TreeRun, EveryOptionThatChangesARunWorksOnATreeAndLeavesNothingHidden) {
    struct Case {
        std::vector<std::string> options;
        bool copyKept;
        std::string said;
    };
    const Case cases[] = {
        {{"--repeat", "2"}, true, "2 回目"},
        {{"--verify"}, true, "検証: 一致"},
        {{"--split"}, true, "読み込みのみ"},
        {{"--discard"}, false, "コピーは残していません"},
    };
    for (const Case& c : cases) {
        const std::string copy = dir / ("copy" + c.options.front());
        std::vector<std::string> arguments = {"--no-history", "--quiet"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {source, copy});
        const Ended ended = clitest::run(arguments);
        EXPECT_EQ(ended.status, 0) << c.options.front() << ended.err;
        EXPECT_TRUE(contains(ended.out + ended.err, c.said)) << c.options.front() << ended.out;
        EXPECT_EQ(fs::exists(fs::symlink_status(copy)), c.copyKept) << c.options.front();
        if (c.copyKept) {
            EXPECT_EQ(listing(copy), copiedListing(source)) << c.options.front();
        }
        EXPECT_TRUE(hiddenIn(dir.path()).empty()) << c.options.front();
    }
}

// --one-at-a-time: the folder's files go one at a time, which the lines and the JSON say beside the
// default's several, and a run is compared only with earlier runs of the same folder copied alike.
TEST_F(TreeRun, OneAtATimeIsSaidAndComparedOnlyWithRunsCopiedAlike) {
    const std::string history = dir / "history.sqlite3";
    struct Step {
        bool oneAtATime;
        int inFlight;
        const char* reason;
        int previous;  // the earlier run it is compared with; 0 for none
    } steps[] = {
        {false, 8, "default", 0},
        {true, 1, "asked", 0},  // the default's run before it is no like run
        {true, 1, "asked", 2},
        {false, 8, "default", 1},
    };
    int number = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(++number);
        std::vector<std::string> arguments = {"--json", "--history-file", history};
        if (step.oneAtATime) arguments.push_back("--one-at-a-time");
        arguments.insert(arguments.end(), {source, dir / ("copy" + std::to_string(number))});
        const Ended ended = clitest::run(arguments);
        ASSERT_EQ(ended.status, 0) << ended.err;
        const nlohmann::json report = nlohmann::json::parse(ended.out);
        const nlohmann::json& copy = report["runs"][0]["copy"];
        if (copy["files_in_flight_reason"] == "rotational")
            GTEST_SKIP() << "a spinning disk copies one at a time anyway";
        EXPECT_EQ(copy["files_in_flight"], step.inFlight);
        EXPECT_EQ(copy["files_in_flight_reason"], step.reason);
        EXPECT_EQ(report["copy"], copy);  // the last run's, as the whole object repeats it
        EXPECT_EQ(report["history"]["id"], number);
        if (step.previous)
            EXPECT_EQ(report["history"]["previous"]["id"], step.previous) << report["history"];
        else
            EXPECT_TRUE(report["history"]["previous"].is_null()) << report["history"];
    }

    // The line comes right after the folder's files per second; a file's run has none.
    for (const bool oneAtATime : {false, true}) {
        std::vector<std::string> arguments = {"--no-history", "--quiet"};
        if (oneAtATime) arguments.push_back("--one-at-a-time");
        arguments.insert(arguments.end(), {source, dir / ("lines" + std::to_string(oneAtATime))});
        const Ended lines = clitest::run(arguments);
        ASSERT_EQ(lines.status, 0) << lines.err;
        EXPECT_TRUE(std::regex_search(
            lines.out, std::regex(oneAtATime ? "\nファイル処理 [^\n]*\n1 ファイルずつコピーしました\n"
                                             : "\nファイル処理 [^\n]*\n8 ファイルを同時にコピーしました\n")))
            << lines.out;
    }
    // Large enough that its copy never shows as 0 seconds.
    writeFile(dir / "big.bin", patternBytes(std::size_t(64) << 20));
    const Ended file = clitest::run({"--no-history", "--json", "--one-at-a-time", dir / "big.bin", dir / "file"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_TRUE(nlohmann::json::parse(file.out)["runs"][0]["copy"]["files_in_flight"].is_null());
}

// What kill -9 leaves, as FILES and FOLDERS say: on XFS, which holds unnamed files, nothing of a
// file's copy or of --discard's; of a folder's, its hidden folder, with the files copied so far.
TEST(KilledRun, LeavesNothingOfAFileButAFoldersHiddenFolder) {
    // The source on its own file system, read at 16 MiB/s: about two seconds for 32 MiB.
    LoopMount slow("ext4", 128);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    writeFile(slow / "big.bin", patternBytes(std::size_t(32) << 20));
    fs::create_directories(slow / "tree/sub");
    for (const char* name : {"tree/a", "tree/b", "tree/sub/c", "tree/sub/d"})
        writeFile(slow / name, patternBytes(std::size_t(8) << 20));
    ReadThrottle throttle(slow.deviceNumber(), std::uint64_t(16) << 20);
    if (!throttle.available()) GTEST_SKIP() << throttle.reason();
    LoopMount xfs("xfs", 320);
    if (!xfs.mounted()) GTEST_SKIP() << xfs.reason();
    struct Case {
        const char* source;
        std::vector<std::string> options;
        bool hiddenFolderLeft;
    } cases[] = {
        {"big.bin", {}, false},
        {"big.bin", {"--discard"}, false},
        {"tree", {}, true},
        {"tree", {"--discard"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.options.empty() ? "" : " " + c.options.front()));
        std::vector<std::string> arguments = {"--no-history"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {slow / c.source, xfs / "copy"});
        clitest::OnTerminal terminal(arguments, true);
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(throttle.add(terminal.pid()));
        terminal.go();
        ASSERT_TRUE(terminal.waitFor("\r[1-9][0-9.,]* Mバイト"));  // under way
        // A folder's line counts its files done.
        if (c.hiddenFolderLeft) {
            EXPECT_TRUE(terminal.waitFor("[0-9,]+ / [1-9][0-9,]* ファイル  "));
        }
        ::kill(terminal.pid(), SIGKILL);
        EXPECT_FALSE(terminal.finish().exited);
        const std::vector<std::string> left = hiddenIn(xfs.mountPoint());
        EXPECT_FALSE(fs::exists(fs::symlink_status(xfs / "copy")));
        if (c.hiddenFolderLeft) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(xfs / left.front())));
            std::size_t files = 0;
            for (const auto& entry : fs::recursive_directory_iterator(xfs / left.front()))
                files += entry.is_regular_file() ? 1 : 0;
            EXPECT_GT(files, 0u);
        } else {
            EXPECT_TRUE(left.empty());
        }
        for (const std::string& name : left) fs::remove_all(xfs / name);
    }
}

}  // namespace

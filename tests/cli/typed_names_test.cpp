// Names as a user types them, through the real program without a terminal: a '/' after either
// path, a folder already at the copy's name, a name with control characters in an error line
// into a pipe, and --forget of a number that no run has.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_texts.h"
#include "measure/text/error_reason.h"
#include "program.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Typed : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        fs::create_directories(dir / "tree/sub");
        writeFile(dir / "tree/sub/data", patternBytes(8 << 20));  // long enough to take a time to copy
        writeFile(dir / "file.bin", patternBytes(8 << 20));
        fs::create_directories(dir / "into");
    }
    clitest::Ended run(const std::string& source, const std::string& destination) {
        return clitest::run({"--no-history", "--quiet", source, destination});
    }
};

// "tree/" into an existing folder is copied into it under its own name, as "tree" is.
TEST_F(Typed, AFolderTypedWithASlashIsCopiedIntoAnExistingFolderUnderItsName) {
    for (const char* typed : {"tree/", "tree//"}) {
        SCOPED_TRACE(typed);
        const clitest::Ended ended = run(dir / typed, dir / "into/");
        EXPECT_EQ(ended.status, 0) << ended.err;
        EXPECT_EQ(readFile(dir / "into/tree/sub/data"), readFile(dir / "tree/sub/data"));
        fs::remove_all(dir / "into/tree");
    }
}

// A folder named with a '/' that is not there is missing, not "a directory"; a file named so is
// not a folder.
TEST_F(Typed, AFolderTypedWithASlashThatIsNotThereIsSaidToBeMissing) {
    const struct {
        std::string source, destination, said;
    } cases[] = {
        {dir / "tree", dir / "missing/", measure::errorReason(ENOENT)},
        {dir / "file.bin", dir / "missing/", measure::errorReason(ENOENT)},
        {dir / "file.bin", dir / "into/missing/", measure::errorReason(ENOENT)},
        {dir / "tree", dir / "file.bin/", measure::errorReason(ENOTDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + c.destination);
        const clitest::Ended ended = run(c.source, c.destination);
        EXPECT_EQ(ended.status, 1);
        EXPECT_TRUE(contains(ended.err, std::string(measure::messages::kStepCreateDestination) + ": " + c.said + "\n"))
            << ended.err;
        EXPECT_FALSE(contains(ended.err, "Is a directory")) << ended.err;
        EXPECT_FALSE(fs::exists(dir / "missing"));
    }
    // As a source, either is the source missing.
    for (const char* typed : {"missing/", "file.bin/"}) {
        SCOPED_TRACE(typed);
        const clitest::Ended ended = run(dir / typed, dir / "copy");
        EXPECT_EQ(ended.status, 1);
        EXPECT_EQ(ended.err, std::string(measure::messages::kSourceMissing) + "\n");
        EXPECT_FALSE(fs::exists(dir / "copy"));
    }
}

// Without a terminal to ask on, what stands at the name is refused with its own text.
TEST_F(Typed, WithoutATerminalAFolderAtTheNameIsRefusedAsAFolder) {
    fs::create_directories(dir / "into/tree");
    writeFile(dir / "into/file.bin", "old");
    const struct {
        std::string source;
        const char* said;
    } cases[] = {
        {dir / "tree", cli::texts::kCannotAskFolder},
        {dir / "file.bin", cli::texts::kCannotAsk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const clitest::Ended ended = run(c.source, dir / "into");
        EXPECT_EQ(ended.status, 1);
        EXPECT_EQ(ended.err, std::string(c.said) + "\n");
    }
    EXPECT_TRUE(fs::is_empty(dir / "into/tree"));
    EXPECT_EQ(readFile(dir / "into/file.bin"), "old");
}

// The error line names the entry as it is into a pipe, which keeps its bytes: only a terminal is
// given it quoted.
TEST_F(Typed, AnErrorLineIntoAPipeNamesTheEntryAsItIs) {
    const std::string name = "bad\033[2Jname";
    writeFile(dir / ("tree/" + name), "unreadable");
    ASSERT_EQ(::chmod((dir / ("tree/" + name)).c_str(), 0), 0);
    for (const char* folder : {"", "tree", "tree/sub"}) ASSERT_EQ(::chmod((dir / folder).c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "into").c_str(), 0777), 0);
    // Root reads a file of mode 0 all the same: the program runs as nobody.
    const clitest::Ended ended =
        clitest::run({"--no-history", "--quiet", dir / "tree", dir / "into/copy"}, "/dev/null", [] {
            if (::geteuid() != 0) return;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(125);
        });
    EXPECT_EQ(ended.status, 1) << ended.err;
    EXPECT_TRUE(contains(ended.err, " (" + name + "): " + measure::errorReason(EACCES) + "\n")) << ended.err;
    EXPECT_FALSE(contains(ended.err, "$'")) << ended.err;
}

// --forget of a number that no run has says so and fails; the runs that are there still go.
TEST_F(Typed, ForgettingARunThatIsNotThereSaysSoAndFails) {
    const std::string history = dir / "history.sqlite3";
    const auto forget = [&](std::vector<std::string> numbers) {
        std::vector<std::string> arguments{"--history-file", history, "--yes", "--forget"};
        arguments.insert(arguments.end(), numbers.begin(), numbers.end());
        return clitest::run(arguments);
    };
    // Without a history, no run is there.
    clitest::Ended ended = forget({"4"});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, std::string(cli::texts::kForgetNotThere) + "4\n");
    EXPECT_FALSE(fs::exists(history));

    for (const char* copy : {"one.bin", "two.bin"}) {
        const clitest::Ended made = clitest::run({"--history-file", history, "--quiet", dir / "file.bin", dir / copy});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    ended = forget({"7", "1", "7", "9"});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, std::string(cli::texts::kForgetNotThere) + "7, 9\n1" + cli::texts::kForgotten + "\n");
    ended = forget({"1"});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, std::string(cli::texts::kForgetNotThere) + "1\n");
    ended = forget({"2"});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "1" + std::string(cli::texts::kForgotten) + "\n");
}

}  // namespace

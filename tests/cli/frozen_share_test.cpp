// A destination whose server stops answering part way (frozen, not gone): a request it has taken
// holds the thread that made it, and that thread's process, even through SIGKILL. A stop is still
// answered: the caller's process ends at once with the stop's output, and says which process
// stays, with the hidden name that may remain, until the server answers or root aborts the
// connection.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/caller_process.h"
#include "cli/cli_texts.h"
#include "program.h"
#include "support/altering_mount.h"
#include "support/hidden_file.h"
#include "support/silent_mount.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The process has ended: gone, or a zombie its new parent has not reaped yet.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

bool endsWithin(pid_t pid, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!ended(pid)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace

// Frozen while the copy is written, at 2 MiB/s: SIGTERM ends the caller's process within 2 s with
// 143, its output and its metrics; stderr names the process that stays and the hidden file. The
// server answering again lets that process remove its hidden file and end; root aborting the
// connection ends it too.
TEST(FrozenShare, AStopIsAnsweredWhileTheServerHoldsTheCopy) {
    struct Case {
        const char* name;
        bool json;
        bool abort;  // the connection aborted, else the server thawed
    };
    for (const Case& c :
         {Case{"the server answers again, JSON", true, false}, Case{"the connection is aborted, lines", false, true}}) {
        SCOPED_TRACE(c.name);
        std::optional<clitest::OnTerminal> program;  // goes after the mount: a process held there can then end
        AlteringMount share(AlteringMount::kNoChange, 2 * kMiB);
        if (!share.mounted()) GTEST_SKIP() << share.reason();
        TempDir dir;
        const std::string source = dir / "source.bin", metrics = dir / "speed.prom";
        writeFile(source, patternBytes(std::size_t(32 * kMiB)));
        std::vector<std::string> arguments{"--no-history", "--metrics", metrics, source, share.mount() + "/copy.bin"};
        if (c.json) arguments.insert(arguments.begin(), "--json");
        clitest::OnTerminal& terminal = program.emplace(arguments, true);
        ASSERT_TRUE(terminal.started());
        terminal.go();
        // Under way on the server, under its hidden name.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (hiddenFileIn(share.back()).second < off_t(2 * kMiB) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string hidden = hiddenFileIn(share.back()).first;
        ASSERT_FALSE(hidden.empty());
        share.freeze();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the write under way is the server's
        const auto stopped = Clock::now();
        ::kill(terminal.pid(), SIGTERM);
        const clitest::Ended caller = terminal.finish();
        const auto took = Clock::now() - stopped;
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_TRUE(caller.exited);
        EXPECT_EQ(caller.status, 128 + SIGTERM) << caller.err;
        if (c.json) {
            const auto report = nlohmann::json::parse(caller.out);
            EXPECT_EQ(report["outcome"], "stopped");
            EXPECT_EQ(report["exit_status"], 128 + SIGTERM);
            EXPECT_EQ(report["runs"].size(), 0u);
            EXPECT_EQ(report["file_systems"]["destination"], "fuse");
        } else {
            EXPECT_TRUE(contains(caller.out, cli::texts::kSizeCaption)) << caller.out;  // the lines of a stop
        }
        EXPECT_TRUE(contains(readFile(metrics), "\ntransfer_speed_success{")) << readFile(metrics);
        EXPECT_TRUE(contains(readFile(metrics), "} 0\n")) << readFile(metrics);
        // What stays, said on stderr: the process and the hidden name in the destination's folder.
        EXPECT_TRUE(contains(caller.err, cli::texts::kCopyLeftWaiting)) << caller.err;
        EXPECT_TRUE(contains(caller.err, cli::texts::kHiddenMayRemain + share.mount() + "/" + hidden)) << caller.err;
        std::smatch said;
        ASSERT_TRUE(
            std::regex_search(caller.err, said, std::regex(std::string(cli::texts::kLeftWaitingProcess) + "([0-9]+)")))
            << caller.err;
        const pid_t held = pid_t(std::stol(said[1]));
        EXPECT_NE(held, terminal.pid());
        EXPECT_FALSE(ended(held));
        EXPECT_EQ(hiddenFileIn(share.back()).first, hidden);

        if (c.abort) {
            ASSERT_TRUE(share.abortConnection());
            EXPECT_TRUE(endsWithin(held, std::chrono::seconds(10)));
        } else {
            share.thaw();
            EXPECT_TRUE(endsWithin(held, std::chrono::seconds(30)));
            // The held process went on as a stop goes: its partial file is gone, nothing named.
            EXPECT_EQ(hiddenFileIn(share.back()).first, "");
            EXPECT_FALSE(std::filesystem::exists(share.back() + "/copy.bin"));
        }
    }
}

// Where the command's own thread waits on the destination (its name looked at before the copy,
// on a server that stopped answering), nothing of it can answer a stop: the caller's process
// ends by itself a while after the stop, with 143 and the process that stays.
TEST(FrozenShare, AStopWhileTheCommandItselfWaitsEndsTheCallerAfterAWhile) {
    std::optional<clitest::OnTerminal> program;  // goes after the mount: a process held there can then end
    SilentMount silent(SilentMount::SilentFrom::Look);
    if (!silent.mounted()) GTEST_SKIP() << silent.reason();
    TempDir dir;
    writeFile(dir / "source.bin", patternBytes(4096));
    clitest::OnTerminal& terminal = program.emplace(
        std::vector<std::string>{"--no-history", dir / "source.bin", silent.mount() + "/copy.bin"}, true);
    terminal.go();
    ASSERT_TRUE(silent.waitUntilAsked());
    const auto stopped = Clock::now();
    ::kill(terminal.pid(), SIGTERM);
    const clitest::Ended caller = terminal.finish();
    const auto took = Clock::now() - stopped;
    EXPECT_GE(took, std::chrono::milliseconds(cli::kChildSilentAfterStopMilliseconds));
    EXPECT_LT(took, std::chrono::milliseconds(cli::kChildSilentAfterStopMilliseconds) + std::chrono::seconds(2));
    EXPECT_EQ(caller.status, 128 + SIGTERM) << caller.err;
    EXPECT_TRUE(contains(caller.err, cli::texts::kCommandLeftWaiting)) << caller.err;
    silent.letGo();  // the process that stayed ends
}

// A folder source on a share that stops answering while the walk before the copy lists it: the
// walk is a step the stop reaches as it reaches the copy, and the caller ends within 2 s, with
// its JSON, as stopped.
TEST(FrozenShare, AStopWhileAFolderIsWalkedIsAnsweredWithinTwoSeconds) {
    std::optional<clitest::OnTerminal> program;  // goes after the mount: a process held there can then end
    SilentMount silent(SilentMount::SilentFrom::List);
    if (!silent.mounted()) GTEST_SKIP() << silent.reason();
    TempDir dir;
    clitest::OnTerminal& terminal =
        program.emplace(std::vector<std::string>{"--no-history", "--json", silent.mount(), dir / "copy"}, true);
    terminal.go();
    ASSERT_TRUE(silent.waitUntilAsked());
    const auto stopped = Clock::now();
    ::kill(terminal.pid(), SIGTERM);
    const clitest::Ended caller = terminal.finish();
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(2));
    EXPECT_EQ(caller.status, 128 + SIGTERM) << caller.err;
    EXPECT_EQ(nlohmann::json::parse(caller.out)["outcome"], "stopped") << caller.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "copy"));
    silent.letGo();  // the process that stayed ends
}

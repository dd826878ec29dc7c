// The real program copying to a real network file system: a folder of the test's own served by
// an sshd of its own on loopback and mounted through sshfs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/cli_texts.h"
#include "measure/copy/pending_file.h"
#include "program.h"
#include "support/hidden_file.h"
#include "support/loop_mount.h"
#include "support/read_throttle.h"
#include "support/sshfs_mount.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

}  // namespace

// The copy arrives whole on the server; the drive line says the server and the path, never the
// user it logged in as; and the server is this machine, so the data crossed no network.
TEST(Sshfs, ACopyToTheShareArrivesWholeAndTheShareIsSaid) {
    SshfsMount share;
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    TempDir dir;
    const std::string bytes = patternBytes(std::size_t(8) << 20);
    writeFile(dir / "source.bin", bytes);
    const clitest::Ended ended = clitest::run({dir / "source.bin", share.point() + "/copy.bin"});
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_TRUE(readFile(share.served() + "/copy.bin") == bytes);
    EXPECT_TRUE(contains(ended.out, "転送先: 127.0.0.1:" + share.served() + " (sshfs)\n")) << ended.out;
    EXPECT_TRUE(
        contains(ended.out,
                 "注意: 転送先の共有のサーバー (127.0.0.1) はこのマシン自身で、データはネットワークを通っていません\n"))
        << ended.out;
    EXPECT_FALSE(contains(ended.out, "root@")) << ended.out;

    const clitest::Ended json = clitest::run({"--json", dir / "source.bin", share.point() + "/again.bin"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto drive = nlohmann::json::parse(json.out)["drives"]["destination"][0];
    EXPECT_EQ(drive["kind"], "network");
    EXPECT_EQ(drive["server"], "127.0.0.1");
    EXPECT_EQ(drive["share"], share.served());
    EXPECT_EQ(namesIn(share.served()).size(), 2u);  // the two copies, no name of the program's left
}

// Ctrl-C while the copy is on its way to the share, from a source read at 4 MiB/s: the run ends
// by itself and the server's folder holds nothing of it, not even its hidden name.
TEST(Sshfs, AStopMidCopyLeavesNothingOnTheShare) {
    SshfsMount share;
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    LoopMount slow("ext4", 64);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    ReadThrottle throttle(slow.deviceNumber(), std::uint64_t(4) << 20);
    if (!throttle.available()) GTEST_SKIP() << throttle.reason();
    writeFile(slow / "source.bin", patternBytes(std::size_t(40) << 20));  // some ten seconds to read
    clitest::OnTerminal terminal({slow / "source.bin", share.point() + "/copy.bin"}, true);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(throttle.add(terminal.pid()));
    terminal.go();
    ASSERT_TRUE(terminal.waitFor("\r[1-9][0-9.,]* Mバイト  [0-9]+%", std::chrono::seconds(60)));
    // Meanwhile the copy is on the server under its hidden name.
    const std::vector<std::string> meanwhile = namesIn(share.served());
    ASSERT_EQ(meanwhile.size(), 1u);
    EXPECT_TRUE(meanwhile[0].starts_with(measure::kTemporaryNamePrefix)) << meanwhile[0];
    terminal.type("\x03");
    const clitest::Ended ended = terminal.finish();
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 130) << ended.err;
    EXPECT_EQ(namesIn(share.served()), std::vector<std::string>{});
}

// A folder to the share, then again over the first copy: sshfs has neither RENAME_EXCHANGE nor
// RENAME_NOREPLACE, so the old tree is moved aside and the new one named the way such a server
// allows. Both arrive whole, and nothing hidden is left on the server.
TEST(Sshfs, AFolderArrivesWholeAndReplacesAnEarlierCopyOfIt) {
    SshfsMount share;
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    TempDir dir;
    const std::string tree = dir / "tree";
    std::filesystem::create_directories(tree + "/a/b");
    std::filesystem::create_directories(tree + "/empty");
    writeFile(tree + "/a/one", patternBytes(70000));
    writeFile(tree + "/a/b/two", patternBytes(3));
    ASSERT_EQ(::symlink("../one", (tree + "/a/b/link").c_str()), 0);
    const auto same = [&](const std::string& copy) {
        return readFile(copy + "/a/one") == patternBytes(70000) && readFile(copy + "/a/b/two") == patternBytes(3) &&
               std::filesystem::read_symlink(copy + "/a/b/link") == "../one" &&
               std::filesystem::is_directory(copy + "/empty");
    };
    const clitest::Ended first = clitest::run({"--no-history", tree, share.point()});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(same(share.served() + "/tree"));

    writeFile(share.served() + "/tree/stale", "from the earlier copy");
    const clitest::Ended again = clitest::run({"--no-history", "--json", "--yes", tree, share.point()});
    ASSERT_EQ(again.status, 0) << again.err;
    const auto copy = nlohmann::json::parse(again.out)["runs"][0]["copy"];
    EXPECT_EQ(copy["made"], "hidden_name");
    EXPECT_EQ(copy["replaced"], "moved_aside");
    EXPECT_TRUE(same(share.served() + "/tree"));
    EXPECT_FALSE(std::filesystem::exists(share.served() + "/tree/stale"));
    EXPECT_EQ(namesIn(share.served()), std::vector<std::string>{"tree"});
}

// The server freezes while the copy goes to the share, from a source read at 4 MiB/s: sshfs
// waits for its replies, and the copy's thread for sshfs. SIGTERM still ends the caller's process
// within 2 s, with 143 and its JSON, naming the process that stays and its hidden name; once the
// server answers again, that process removes the name and ends.
TEST(Sshfs, AStopIsAnsweredWhileTheServerIsFrozen) {
    SshfsMount share;
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    LoopMount slow("ext4", 64);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    ReadThrottle throttle(slow.deviceNumber(), std::uint64_t(4) << 20);
    if (!throttle.available()) GTEST_SKIP() << throttle.reason();
    writeFile(slow / "source.bin", patternBytes(std::size_t(40) << 20));
    clitest::OnTerminal terminal({"--no-history", "--json", slow / "source.bin", share.point() + "/copy.bin"}, true);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(throttle.add(terminal.pid()));
    terminal.go();
    const auto under = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (hiddenFileIn(share.served()).second < (off_t(2) << 20) && std::chrono::steady_clock::now() < under)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string hidden = hiddenFileIn(share.served()).first;
    ASSERT_FALSE(hidden.empty());
    share.freeze();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // until the copy waits for the server
    const auto stopped = std::chrono::steady_clock::now();
    ::kill(terminal.pid(), SIGTERM);
    const clitest::Ended caller = terminal.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    EXPECT_EQ(caller.status, 128 + SIGTERM) << caller.err;
    EXPECT_EQ(nlohmann::json::parse(caller.out)["outcome"], "stopped");
    EXPECT_TRUE(contains(caller.err, cli::texts::kCopyLeftWaiting)) << caller.err;
    EXPECT_TRUE(contains(caller.err, share.point() + "/" + hidden)) << caller.err;
    share.thaw();
    const auto answered = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hiddenFileIn(share.served()).first.empty() && std::chrono::steady_clock::now() < answered)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(namesIn(share.served()), std::vector<std::string>{});
}

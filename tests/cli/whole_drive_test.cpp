// transfer-speed --whole-drive on real file systems: a fake stick that keeps a quarter of what it
// claims, an honest tmpfs, a stop and a kill part way, and the file systems it refuses.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "program.h"
#include "support/fake_stick_mount.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;
using clitest::Ended;
using clitest::OnTerminal;

namespace {

// Unsigned and 64 bits wide like the byte counts read from the JSON below, so sizes multiply and
// compare without a change of sign.
constexpr unsigned long long kMiB = 1ull << 20;

// The names in `folder`, hidden ones too.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    // The iterator leaves out only "." and "..", and gives the names in no fixed order: a caller
    // that compares several names sorts them first.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// Output that does not parse is recorded as a failure with both of the program's streams, and a
// null value is returned, so the reason is in the log whatever the caller then does with it.
nlohmann::json jsonOf(const Ended& ended) {
    try {
        return nlohmann::json::parse(ended.out);
    } catch (const std::exception&) {
        ADD_FAILURE() << "not JSON: " << ended.out << ended.err;
        return {};
    }
}

}  // namespace

TEST(WholeDrive, AFakeStickIsSaidToHoldAQuarterOfWhatItClaims) {
    // Claims 64 MiB and stores 16 MiB. Writing past the stored part wraps round, so byte 16 MiB
    // lands where byte 0 was, and after the fill only what was written last is still there.
    FakeStickMount stick(64 * kMiB, 16 * kMiB);
    if (!stick.mounted()) GTEST_SKIP() << stick.reason();
    const Ended ended = clitest::run({"--whole-drive", stick.mount(), "--yes", "--json"});
    // The measurement itself succeeds; status 1 is the verdict that the drive holds less than was
    // written. The JSON is still complete, and it repeats the status as exit_status.
    EXPECT_EQ(ended.status, 1) << ended.err;
    const nlohmann::json report = jsonOf(ended);
    const nlohmann::json& whole = report["whole_drive"];
    EXPECT_EQ(whole["claimed_bytes"], 64 * kMiB);
    EXPECT_EQ(whole["held_bytes"], 16 * kMiB);
    const unsigned long long written = whole["write"]["bytes"];
    // The file system keeps a little of the claimed space from the fill, so the amount is only
    // bounded here. The sector counts below are worked out from the amount really written.
    EXPECT_GT(written, 63 * kMiB);
    EXPECT_EQ(whole["read"]["bytes"], written);
    // All that the wrap wrote over is another sector's whole data; the last 16 MiB are good.
    EXPECT_EQ(whole["sectors"]["good"], 16 * kMiB / 512);
    // The good sectors are 16 MiB / 512 = 32768. If 63.5 MiB were written, that would be 130048
    // sectors, of which 97280 count as overwritten.
    EXPECT_EQ(whole["sectors"]["overwritten"], written / 512 - 16 * kMiB / 512);
    EXPECT_EQ(whole["sectors"]["changed"], 0);
    EXPECT_EQ(whole["sectors"]["corrupted"], 0);
    EXPECT_TRUE(whole["holds_less"]);
    // The overwritten sectors lie side by side in front of the good ones, so they must be reported
    // as one range from byte 0 and not as one range for each file or block. The size is asserted
    // because the next lines index into it.
    ASSERT_EQ(whole["bad_ranges"].size(), 1u);
    EXPECT_EQ(whole["bad_ranges"][0]["first_byte"], 0);
    EXPECT_EQ(whole["bad_ranges"][0]["kind"], "overwritten");
    EXPECT_EQ(whole["read_reach"], "fuse_server");
    EXPECT_EQ(report["exit_status"], 1);
    EXPECT_TRUE(namesIn(stick.mount()).empty());

    // The lines say it plainly.
    const Ended lines = clitest::run({"--whole-drive", stick.mount(), "--yes"});
    // A second fill of the same stick, possible because the first left it empty. 16 * kMiB is
    // written as 16, so the unit in these texts is 2^20 bytes.
    EXPECT_NE(lines.out.find("正しく保持した容量: 16 Mバイト"), std::string::npos) << lines.out;
    EXPECT_NE(lines.out.find("警告: このドライブは書き込んだ "), std::string::npos) << lines.out;
    EXPECT_NE(lines.out.find("のうち 16 Mバイト しか正しく保持していません"), std::string::npos) << lines.out;
    EXPECT_TRUE(namesIn(stick.mount()).empty());
}

TEST(WholeDrive, AnHonestFileSystemHoldsEverySectorAndKeepsNothingOfTheFill) {
    TmpfsMount honest("6M");
    if (!honest.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir out;
    // The samples file goes to another folder: on the tmpfs it would take space from the fill and
    // show up among the names left behind.
    const Ended ended =
        clitest::run({"--whole-drive", honest.path(), "--yes", "--json", "--samples", out / "both.csv"});
    EXPECT_EQ(ended.status, 0) << ended.err;
    const nlohmann::json whole = jsonOf(ended)["whole_drive"];
    const unsigned long long written = whole["write"]["bytes"];
    EXPECT_EQ(whole["claimed_bytes"], 6 * kMiB);
    // All the space granted, to the last 4096 bytes, and no more.
    EXPECT_EQ(written, (unsigned long long)whole["available_bytes"] / 4096 * 4096);
    // Guards the equality above, which would also hold if both numbers were tiny: nearly all of
    // the 6 MiB must really have been filled.
    EXPECT_GT(written, 5 * kMiB);
    EXPECT_EQ(whole["sectors"]["good"], written / 512);
    EXPECT_EQ(whole["held_bytes"], written);
    EXPECT_FALSE(whole["holds_less"]);
    // The fill wrote all it set out to write. The other ends, "full" and "failed", belong to
    // drives that refuse writes earlier and are tested further down.
    EXPECT_EQ(whole["fill_end"], "whole");
    EXPECT_TRUE(namesIn(honest.path()).empty());
    const std::string csv = readFile(out / "both.csv");
    // rfind with position 0 can match only at the very start, so this checks the heading as a
    // prefix.
    EXPECT_EQ(csv.rfind("bytes,write_bits_per_second,read_bits_per_second\r\n", 0), 0u) << csv;
    // The last point must be the whole fill. The line break in front and the comma behind make the
    // number match a complete first column, not the tail of a longer number.
    EXPECT_NE(csv.find("\r\n" + std::to_string(written) + ","), std::string::npos) << csv;

    // --size fills that much only.
    const Ended sized = clitest::run({"--whole-drive", honest.path(), "--yes", "--json", "--size", "1M"});
    EXPECT_EQ(sized.status, 0) << sized.err;
    EXPECT_EQ(jsonOf(sized)["whole_drive"]["write"]["bytes"], kMiB);
    EXPECT_TRUE(namesIn(honest.path()).empty());
}

TEST(WholeDrive, AStopPartWayEndsItWithinASecondAndLeavesNothing) {
    // A stick of 2 MB/s: 64 MiB would take half a minute.
    FakeStickMount slow(64 * kMiB, 64 * kMiB, 2'000'000);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    // Both signals use the same mount, so the second round also relies on the first having removed
    // its fill.
    for (const int signal : {SIGINT, SIGTERM}) {
        OnTerminal program({"--whole-drive", slow.mount(), "--yes"});
        ASSERT_TRUE(program.started());
        program.go();
        // A progress line with a percentage shows that the fill is under way. A signal sent before
        // it could arrive during start-up and would not test a stop part way.
        ASSERT_TRUE(program.waitFor("書き込み .*%")) << "no progress of the fill";
        ::kill(program.pid(), signal);
        const auto sent = std::chrono::steady_clock::now();
        const Ended ended = program.finish();
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
        // The shell's convention for a signal: 130 for SIGINT, 143 for SIGTERM. A process killed
        // by the signal is given the same number by finish(), so `exited` is what shows that the
        // program caught it, cleaned up and returned by itself.
        EXPECT_EQ(ended.status, 128 + signal);
        EXPECT_TRUE(ended.exited);
        EXPECT_TRUE(namesIn(slow.mount()).empty());
    }
}

TEST(WholeDrive, WhatAKilledRunLeftIsRemovedByTheNextAndNothingElse) {
    // 16 MiB at 4 MB/s take about four seconds, which leaves time to kill the program while it
    // still writes.
    FakeStickMount slow(16 * kMiB, 16 * kMiB, 4'000'000);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    {
        OnTerminal program({"--whole-drive", slow.mount(), "--yes"});
        ASSERT_TRUE(program.started());
        program.go();
        ASSERT_TRUE(program.waitFor("書き込み .*%"));
        ::kill(program.pid(), SIGKILL);
        EXPECT_EQ(program.finish().status, 128 + SIGKILL);
    }
    // SIGKILL cannot be caught, so the hidden folder stays. This is asserted because the count in
    // the next run's message depends on exactly one being there.
    ASSERT_EQ(namesIn(slow.mount()).size(), 1u);
    // Folders of the same name's shape that are not the program's: one without a marker, one whose
    // marker says something else.
    const std::string bare = slow.mount() + "/.transfer-speed-whole-00000000";
    const std::string other = slow.mount() + "/.transfer-speed-whole-11111111";
    ASSERT_EQ(::mkdir(bare.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    // The marker's name is right and only its content differs, so a check that the marker merely
    // exists would delete this folder. The file beside it is named like a fill's, to show that its
    // name does not condemn it either.
    writeFile(other + "/transfer-speed-whole-drive", "someone else's\n");
    writeFile(other + "/fill-000000.dat", "kept");

    const Ended next = clitest::run({"--whole-drive", slow.mount(), "--yes", "--size", "64K"});
    EXPECT_EQ(next.status, 0) << next.err;
    // The count is 1 although three folders have the name's shape: only the one from the killed
    // run may go.
    EXPECT_NE(next.err.find("中断された以前の全体測定の隠しフォルダを削除しました: 1"), std::string::npos) << next.err;
    std::vector<std::string> left = namesIn(slow.mount());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".transfer-speed-whole-00000000", ".transfer-speed-whole-11111111"}));
    EXPECT_EQ(readFile(other + "/fill-000000.dat"), "kept");
}

TEST(WholeDrive, TheRootFileSystemIsRefusedUnlessTheSizeLeavesRoom) {
    TempDir dir;  // on the file system that holds "/" here
    struct stat root {
    }, here{};
    ASSERT_EQ(::stat("/", &root), 0);
    ASSERT_EQ(::stat(dir.path().c_str(), &here), 0);
    // Equal device numbers mean one file system. Where the temporary folder has its own, the
    // refusal tested here would not apply.
    if (root.st_dev != here.st_dev) GTEST_SKIP() << "the temporary folder is not on the root file system";
    // --yes answers the question about writing but does not lift this refusal; only a --size that
    // leaves room does, as the last run of this test shows.
    const Ended refused = clitest::run({"--whole-drive", dir.path(), "--yes"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("空き容量すべては書きません: /"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("指定できる大きさは最大 "), std::string::npos) << refused.err;
    EXPECT_TRUE(namesIn(dir.path()).empty());
    const Ended json = clitest::run({"--whole-drive", dir.path(), "--yes", "--json"});
    EXPECT_EQ(json.status, 1);
    // With --json a refusal is still an object on standard output: its whole_drive is null and the
    // reason stands in error.
    EXPECT_TRUE(jsonOf(json)["whole_drive"].is_null());
    EXPECT_NE(std::string(jsonOf(json)["error"]).find("空き容量すべては書きません"), std::string::npos) << json.out;

    // Through a link to it, judged by where the fill would land, not by the path.
    const std::string link = dir / "elsewhere";
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((dir / "real").c_str(), link.c_str()), 0);
    EXPECT_EQ(clitest::run({"--whole-drive", link, "--yes"}).status, 1);
    EXPECT_TRUE(namesIn(dir / "real").empty());

    // The same folder that was refused twice is accepted once the size is limited: 1 MiB, which
    // reads back as 2048 good sectors.
    const Ended small = clitest::run({"--whole-drive", dir.path(), "--yes", "--size", "1M", "--json"});
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(jsonOf(small)["whole_drive"]["sectors"]["good"], kMiB / 512);
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);  // "real" and "elsewhere" only
}

TEST(WholeDrive, WithoutATerminalAndWithoutYesNothingIsWritten) {
    TmpfsMount honest("2M");
    if (!honest.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    // With no terminal to ask on and no --yes, the program must refuse, giving both the warning
    // and the option that would let it go on.
    const Ended ended = clitest::run({"--whole-drive", honest.path()});
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.err.find("データが失われることがあります"), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find("--yes を指定してください"), std::string::npos) << ended.err;
    EXPECT_TRUE(namesIn(honest.path()).empty());
    EXPECT_EQ(honest.freeBytes(), 2 * kMiB);
}

TEST(WholeDrive, ADriveThatRefusesWritesPartWayHasWhatItTookReadBackAndNothingLeft) {
    struct Case {
        FakeStickMount::Past past;
        const char* fillEnd;
        int status;
    };
    // Both drives stop taking data after 8 MiB of the 32 claimed. One that says it is full ends as
    // a success, one that fails the write ends with status 1, but in both cases what was taken is
    // read back.
    for (const Case& c : {Case{FakeStickMount::Past::Full, "full", 0}, Case{FakeStickMount::Past::Fail, "failed", 1}}) {
        FakeStickMount stick(32 * kMiB, 8 * kMiB, 0, c.past);
        if (!stick.mounted()) GTEST_SKIP() << stick.reason();
        const Ended ended = clitest::run({"--whole-drive", stick.mount(), "--yes", "--json"});
        EXPECT_EQ(ended.status, c.status) << c.fillEnd << ended.err;
        const nlohmann::json whole = jsonOf(ended)["whole_drive"];
        EXPECT_EQ(whole["fill_end"], c.fillEnd);
        // The marker took the first block of what it keeps.
        const unsigned long long written = whole["write"]["bytes"];
        EXPECT_EQ(written, 8 * kMiB - 4096) << c.fillEnd;
        // 8 MiB less the marker's 4096 bytes are 8384512 bytes, or 16376 sectors, and each of them
        // must read back good.
        EXPECT_EQ(whole["sectors"]["good"], written / 512) << c.fillEnd;
        EXPECT_TRUE(namesIn(stick.mount()).empty()) << c.fillEnd;
    }
}

TEST(WholeDrive, AStickPulledOutPartWayStopsTheFillAndNothingLandsOnTheFolderBelow) {
    FakeStickMount stick(64 * kMiB, 64 * kMiB, 2'000'000);
    if (!stick.mounted()) GTEST_SKIP() << stick.reason();
    OnTerminal program({"--whole-drive", stick.mount(), "--yes"});
    ASSERT_TRUE(program.started());
    program.go();
    ASSERT_TRUE(program.waitFor("書き込み .*%"));
    // From here on the mount's path leads to the plain folder underneath. A program that went on
    // creating files by path would fill the disk that holds that folder, which is why the last
    // check lists the same path again.
    stick.pullOut();
    const auto pulled = std::chrono::steady_clock::now();
    const Ended ended = program.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - pulled, std::chrono::seconds(2));
    // Losing the drive is an error that the program notices and reports itself: it ends with
    // status 1, not through a signal.
    EXPECT_EQ(ended.status, 1);
    EXPECT_TRUE(ended.exited);
    EXPECT_NE(ended.err.find("隠しフォルダが作った場所から消えた"), std::string::npos) << ended.err;
    EXPECT_TRUE(namesIn(stick.mount()).empty());
}

TEST(WholeDrive, TheCacheEndsWhereTheFillsSpeedFallsForGood) {
    // 40 MiB at 40 MB/s, then 8 MB/s: about a second fast, two seconds slow. A stick each for the
    // JSON and the lines: the fake's cache does not come back.
    const FakeStickMount::Shape cached{
        .claimed = 56 * kMiB, .stored = 56 * kMiB, .rate = 8'000'000, .fast = 40 * kMiB, .fastRate = 40'000'000};
    FakeStickMount stick(cached);
    if (!stick.mounted()) GTEST_SKIP() << stick.reason();
    const Ended ended = clitest::run({"--whole-drive", stick.mount(), "--yes", "--json"});
    EXPECT_EQ(ended.status, 0) << ended.err;
    const nlohmann::json whole = jsonOf(ended)["whole_drive"];
    // Asserted because cache_bytes can be null, and converting null to a double in the next line
    // would throw.
    ASSERT_TRUE(whole["cache_bytes"].is_number()) << whole.dump();
    // Within 5 percent, so between 38 and 42 MiB. The sustained rate is 8 MB/s times 8 bits, 64e6,
    // give or take 10 percent.
    EXPECT_NEAR(double(whole["cache_bytes"]), 40.0 * kMiB, 0.05 * 40 * kMiB);
    EXPECT_NEAR(double(whole["write"]["sustained_bits_per_second"]), 64e6, 6.4e6);
    // The fast part runs at 320e6 bits per second. The bound is loose, yet far above the 64e6 of
    // the slow part, so the two cannot be mixed up.
    EXPECT_GT(double(whole["cache_bits_per_second"]), 200e6);

    FakeStickMount again(cached);
    // An assertion and not a skip: the first stick mounted, so this machine can mount one.
    ASSERT_TRUE(again.mounted()) << again.reason();
    const Ended lines = clitest::run({"--whole-drive", again.mount(), "--yes"});
    EXPECT_TRUE(std::regex_search(lines.out,
                                  std::regex("\nキャッシュ: [0-9.]+ Mバイト まで [0-9.]+ Mbps、その後 [0-9.]+ Mbps\n")))
        << lines.out;
}

TEST(WholeDrive, WithoutODirectThePagesAreDroppedAndTheReasonSaid) {
    FakeStickMount stick({.claimed = 16 * kMiB, .stored = 8 * kMiB, .refusesDirect = true});
    if (!stick.mounted()) GTEST_SKIP() << stick.reason();
    const Ended ended = clitest::run({"--whole-drive", stick.mount(), "--yes", "--json"});
    EXPECT_EQ(ended.status, 1) << ended.err;
    const nlohmann::json whole = jsonOf(ended)["whole_drive"];
    EXPECT_FALSE(whole["read_direct"]);
    // Read without O_DIRECT, still from the server: the wrap is seen.
    EXPECT_EQ(whole["held_bytes"], 8 * kMiB);
    EXPECT_NE(ended.err.find("O_DIRECT で読めないため、ページキャッシュを捨ててから読み戻しました: "),
              std::string::npos)
        << ended.err;
}

TEST(WholeDrive, AStopDuringTheReadBackEndsItAndLeavesNothing) {
    // Only reading is slowed, so the fill is soon over and the read-back of 32 MiB at 2 MB/s,
    // about 17 seconds, is where the signal arrives.
    FakeStickMount stick({.claimed = 32 * kMiB, .stored = 32 * kMiB, .readRate = 2'000'000});
    if (!stick.mounted()) GTEST_SKIP() << stick.reason();
    OnTerminal program({"--whole-drive", stick.mount(), "--yes"});
    ASSERT_TRUE(program.started());
    program.go();
    ASSERT_TRUE(program.waitFor("読み戻し .*%")) << "no progress of the read-back";
    ::kill(program.pid(), SIGINT);
    const auto sent = std::chrono::steady_clock::now();
    const Ended ended = program.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    EXPECT_EQ(ended.status, 128 + SIGINT);
    EXPECT_TRUE(namesIn(stick.mount()).empty());
}

TEST(WholeDrive, UsageErrorsAreSaidBeforeAnythingIsLookedAt) {
    TmpfsMount honest("2M");
    if (!honest.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
    };
    // 1000 is no multiple of 4096, 0 is one but is refused as well, X is no unit, and 99999999999T
    // is about 1.1e23 bytes, more than 64 bits can hold.
    const std::vector<Case> cases = {
        {{"--whole-drive"}, "満たすファイルシステムの上にあるフォルダ (FOLDER) を指定してください"},
        {{"--whole-drive", honest.path(), "--size", "1000"}, "4096 の倍数のバイト数を指定してください"},
        {{"--whole-drive", honest.path(), "--size", "0"}, "4096 の倍数のバイト数を指定してください"},
        {{"--whole-drive", honest.path(), "--size", "12X"}, "4096 の倍数のバイト数を指定してください"},
        {{"--whole-drive", honest.path(), "--size", "99999999999T"}, "4096 の倍数のバイト数を指定してください"},
        {{"--whole-drive", honest.path(), "--repeat", "2"}, "--repeat はコピーを測るときのオプションです"},
    };
    for (const Case& c : cases) {
        const Ended ended = clitest::run(c.arguments);
        // Status 2 sets a usage error apart from the 1 of a refusal or a bad drive. None of these
        // runs has --yes, so the complaint also has to come before the question.
        EXPECT_EQ(ended.status, 2) << c.said;
        EXPECT_NE(ended.err.find(c.said), std::string::npos) << ended.err;
        EXPECT_TRUE(namesIn(honest.path()).empty());
    }
    // The multiples are binary.
    const Ended sized = clitest::run({"--whole-drive", honest.path(), "--yes", "--json", "--size", "8K"});
    EXPECT_EQ(jsonOf(sized)["whole_drive"]["write"]["bytes"], 8192);
}

// A neighbour's link to a drive, in a folder others can write: not followed, nothing written
// where it leads.
TEST(WholeDrive, ANeighboursLinkToTheFolderIsNotFollowed) {
    TmpfsMount target("4M");
    if (!target.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    const std::string shared = dir / "shared", link = dir / "shared/stick";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask, for example to 0755 with 022, so the mode is set again to
    // make the folder truly writable by all.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);  // writable by all, not sticky
    ASSERT_EQ(::symlink(target.path().c_str(), link.c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and change the tmpfs.
    // Giving it away needs root, as the mount above did.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);  // nobody's
    // --yes and a valid size that fits leave the link's owner as the only ground for refusing.
    const Ended refused = clitest::run({"--whole-drive", link, "--yes", "--size", "1M"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("は別のユーザーのリンクです"), std::string::npos) << refused.err;
    EXPECT_TRUE(namesIn(target.path()).empty());
}

// A destination that stands still part way through the copy: the program says so, in its lines,
// its JSON and its chart, instead of calling the speed steady.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "program.h"
#include "support/altering_mount.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
// 40 MiB written at up to 64 MiB/s, the write that holds the 20th MiB waiting 5 s first. Through
// FUSE the program's windows grow to 8 MiB and each report brings one, stall or not: a stall must
// last ten windows' writing to bring under a tenth of the rest's rate. At 64 MiB/s that is 1.25 s,
// and the pause leaves room for a Python server that a busy machine slows down to half that.
constexpr std::uint64_t kSize = 40 * kMiB, kWriteRate = 64 * kMiB, kPauseAt = 20 * kMiB;
constexpr double kPauseSeconds = 5;
// The program counts a window as on the drive once the next one has been written: a stall shows
// from the report before it, up to two windows back.
constexpr std::uint64_t kMostUnreported = 16 * kMiB;

}  // namespace

TEST(Stall, ADestinationThatStopsPartWayIsSaidToStall) {
    TmpfsMount memory("64m");
    if (!memory.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    AlteringMount stalling(AlteringMount::kNoChange, kWriteRate, kPauseAt,
                           std::chrono::milliseconds(int(kPauseSeconds * 1000)));
    if (!stalling.mounted()) GTEST_SKIP() << stalling.reason();
    const std::string source = memory / "source.bin", copy = stalling.mount() + "/copy.bin";
    writeFile(source, patternBytes(std::size_t(kSize)));

    const std::string chart = memory / "course.svg";
    const clitest::Ended json = clitest::run({"--json", "--chart", chart, source, copy});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto run = nlohmann::json::parse(json.out)["runs"][0];
    ASSERT_EQ(run["stalls"].size(), 1u) << run["stalls"] << "\n" << run["samples"];
    const auto& stall = run["stalls"][0];
    const double from = stall["from_seconds"], to = stall["to_seconds"];
    const std::uint64_t at = stall["at_bytes"];
    // As long as the pause, and the rest of the window it came in, give or take a busy machine.
    EXPECT_GE(to - from, kPauseSeconds - 0.5) << stall;
    EXPECT_LE(to - from, kPauseSeconds + 2.5) << stall;
    EXPECT_LE(at, kPauseAt) << stall;
    EXPECT_GE(at, kPauseAt - kMostUnreported) << stall;
    // Its band in the chart, in the plot's light grey.
    EXPECT_NE(readFile(chart).find("fill=\"#e8e8e8\""), std::string::npos);
    std::filesystem::remove(copy);

    // The lines: the course's, then the stall's, and never a steady speed.
    const clitest::Ended text = clitest::run({source, copy});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(
        std::regex_search(text.out, std::regex("\n速度の推移 [^\n]+\n[0-9.]+ 秒間の停止 \\([0-9.]+ 秒目から\\)\n")))
        << text.out;
    EXPECT_EQ(text.out.find("速度はほぼ一定"), std::string::npos) << text.out;
}

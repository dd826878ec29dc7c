// --split on real slow drives: a source whose device reads slowly, and a destination whose file
// system writes slowly, each named as the side that limits the copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

#include <nlohmann/json.hpp>

#include "program.h"
#include "support/altering_mount.h"
#include "support/loop_mount.h"
#include "support/read_throttle.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
// The slow side takes about a second and a half. The FUSE server is a Python process, whose own
// work a busy machine slows down: its writes sleep long enough that the sleep sets the pace.
constexpr std::uint64_t kSlowReads = 16 * kMiB, kSlowWrites = 4 * kMiB;

std::size_t entriesIn(const std::string& folder) {
    return std::size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

}  // namespace

TEST(Split, NamesTheSideThatLimitsTheCopy) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a matter of rates, which the sanitizers' slower copy may not reach";
#endif
    // Each case: where the source and the copy go, and whatever slows one side down for the
    // program started with `limit`.
    struct Case {
        const char* slow;
        std::string source, copyFolder;
        std::function<void()> limit;
        std::string expected;
        std::uint64_t rate;  // the slow side's
    };
    std::vector<Case> cases;
    std::string skipped;

    // The source's drive reads at 16 MiB/s; the copy goes to memory.
    LoopMount slowSource("ext4", 64);
    TmpfsMount memory("64m");
    std::unique_ptr<ReadThrottle> throttle;
    if (slowSource.mounted() && memory.mounted()) {
        throttle = std::make_unique<ReadThrottle>(slowSource.deviceNumber(), kSlowReads);
        if (throttle->available()) {
            writeFile(slowSource / "source.bin", patternBytes(std::size_t(24 * kMiB)));
            cases.push_back({"source", slowSource / "source.bin", memory.path(), [&] { throttle->add(::getpid()); },
                             "source", kSlowReads});
        } else {
            skipped += throttle->reason() + "; ";
        }
    } else {
        skipped += (slowSource.mounted() ? "mounting a tmpfs needs root" : slowSource.reason()) + "; ";
    }

    // The copy goes through a file system that writes at 4 MiB/s; the source is in memory.
    AlteringMount slowDestination(AlteringMount::kNoChange, kSlowWrites);
    if (slowDestination.mounted() && memory.mounted()) {
        writeFile(memory / "fast.bin", patternBytes(std::size_t(6 * kMiB)));
        cases.push_back({"destination", memory / "fast.bin", slowDestination.mount(), {}, "destination", kSlowWrites});
    } else {
        skipped += slowDestination.reason() + "; ";
    }

    for (const Case& c : cases) {
        const std::size_t before = entriesIn(c.copyFolder);
        const clitest::Ended ended =
            clitest::run({"--json", "--split", c.source, c.copyFolder + "/copy.bin"}, "/dev/null", c.limit);
        ASSERT_EQ(ended.status, 0) << c.slow << ": " << ended.err;
        const auto report = nlohmann::json::parse(ended.out);
        const auto& run = report["runs"][0];
        EXPECT_EQ(run["limited_by"], c.expected) << c.slow << ": " << run;
        EXPECT_EQ(report["limited_by"], c.expected) << c.slow;
        // The slow side alone goes at its drive's rate, or somewhat below on a busy machine; the
        // copy no faster.
        const auto& slowSide = c.expected == "source" ? run["read_alone"] : run["write_alone"];
        EXPECT_LE(double(slowSide["bits_per_second"]), 1.1 * double(c.rate) * 8) << c.slow;
        EXPECT_GE(double(slowSide["bits_per_second"]), 0.5 * double(c.rate) * 8) << c.slow;
        EXPECT_LE(double(run["bits_per_second"]), double(slowSide["bits_per_second"]) * 1.15) << c.slow;
        // Writing alone left nothing beside the copy.
        EXPECT_EQ(entriesIn(c.copyFolder), before + 1) << c.slow;
        std::filesystem::remove(c.copyFolder + "/copy.bin");
    }
    if (!skipped.empty()) GTEST_SKIP() << "not every side checked: " << skipped;
}

// The lines after the results, in the order and texts the user reads; without --split, none.
TEST(Split, SaysEachSideAloneAfterTheResults) {
    TempDir dir;
    writeFile(dir / "source.bin", patternBytes(std::size_t(8) << 20));
    const clitest::Ended split = clitest::run({"--split", dir / "source.bin", dir / "copy.bin"});
    ASSERT_EQ(split.status, 0) << split.err;
    const std::regex lines(
        "^ファイルサイズ [^\n]+\n処理時間 [^\n]+\n転送速度 [^\n]+\n"
        "読み込みのみ [0-9.,]+ [KMG]?bps\n書き込みのみ [0-9.,]+ [KMG]?bps\n"
        "(律速: (転送元の読み込み|転送先の書き込み|読み書きの競合)\n)?");
    EXPECT_TRUE(std::regex_search(split.out, lines)) << split.out;
    EXPECT_EQ(entriesIn(dir.path()), 2u);

    std::filesystem::remove(dir / "copy.bin");
    const clitest::Ended plain = clitest::run({"--json", dir / "source.bin", dir / "copy.bin"});
    const auto report = nlohmann::json::parse(plain.out);
    EXPECT_TRUE(report["read_alone"].is_null() && report["write_alone"].is_null() && report["limited_by"].is_null());
    EXPECT_TRUE(report["runs"][0]["read_alone"].is_null());
}

// Writing alone comes before an existing destination is deleted, so it needs room for a second
// copy: where there is none, its line says why, and the copy still replaces the old file.
TEST(Split, WritingAloneWithoutRoomBesideTheOldFileSaysSoAndTheCopyGoesOn) {
    TmpfsMount small("12m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    const std::string bytes = patternBytes(std::size_t(7) << 20);
    writeFile(dir / "source.bin", bytes);
    writeFile(small / "copy.bin", std::string(std::size_t(7) << 20, 'o'));
    const clitest::Ended lines = clitest::run({"--split", "--yes", dir / "source.bin", small / "copy.bin"});
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_TRUE(lines.out.find("書き込みのみ 測定できませんでした (") != std::string::npos) << lines.out;
    EXPECT_TRUE(lines.out.find("ドライブの空き容量が足りません)") != std::string::npos) << lines.out;
    EXPECT_TRUE(readFile(small / "copy.bin") == bytes);
    EXPECT_EQ(entriesIn(small.path()), 1u);

    writeFile(small / "copy.bin", std::string(std::size_t(7) << 20, 'o'));
    const clitest::Ended json = clitest::run({"--json", "--split", "--yes", dir / "source.bin", small / "copy.bin"});
    EXPECT_EQ(json.status, 0) << json.err;
    const auto report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["write_alone"]["error_detail"]["errno"], ENOSPC) << report["write_alone"];
    EXPECT_FALSE(report["read_alone"]["bits_per_second"].is_null());
    EXPECT_TRUE(readFile(small / "copy.bin") == bytes);
}

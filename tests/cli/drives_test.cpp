// The drive behind each end on the command line: its lines once per command (again for a run on
// other drives), and --drives, which names drives without copying.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/drive_command.h"
#include "cli/options.h"
#include "here_runner.h"
#include "measure/drive/drive_end.h"
#include "support/fault_files.h"
#include "program.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;

namespace {

measure::DriveEnd disk(const char* name) {
    return {
        .kind = measure::EndKind::Disks, .disks = {{.name = name, .bus = measure::Bus::Virtio}}, .fileSystem = "ext4"};
}

}  // namespace

TEST(Drives, TheirLinesComeAfterTheCourseOncePerCommandAndAgainWhereTheyDiffer) {
    TempDir dir;
    writeFile(dir / "source.bin", patternBytes(1 << 20));
    std::istringstream in;
    std::ostringstream out, err;
    cli::Console console{in, out, err};
    FaultFiles files;
    ScriptedClock clock;
    clitest::Here runner;
    cli::MeasureOptions options;
    options.source = dir / "source.bin";
    options.destination = dir / "copy.bin";
    options.repeat = 3;
    options.noHistory = true;  // no comparison between the lines
    for (int run = 0; run < 3; ++run)
        clock.readings.insert(clock.readings.end(), {45000.5 + run, 45000.5 + run + 0.5 * ScriptedClock::kSecond});
    int looked = 0;
    // Runs 1 and 2 on the same drives, run 3 into another.
    files.drives = [&](int) { return disk(looked++ % 2 == 0 ? "vda" : looked < 5 ? "vdb" : "vdc"); };
    ASSERT_EQ(cli::measureCommand(options, console, files, clock, runner), 0) << err.str();
    const std::string lines = out.str();
    const std::string first =
        "転送元: " + measure::driveText(disk("vda")) + "\n転送先: " + measure::driveText(disk("vdb")) + "\n";
    const std::string third =
        "転送元: " + measure::driveText(disk("vda")) + "\n転送先: " + measure::driveText(disk("vdc")) + "\n";
    EXPECT_NE(lines.find("転送速度 16.78 Mbps (2.1 MB/s)\n" + first + "2 回目\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("2 回目\nファイルサイズ 1 Mバイト\n処理時間 0.5 秒\n転送速度 16.78 Mbps (2.1 MB/s)\n3 回目\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("3 回目\nファイルサイズ 1 Mバイト\n処理時間 0.5 秒\n転送速度 16.78 Mbps (2.1 MB/s)\n" + third),
              std::string::npos)
        << lines;

    // The JSON names them per run and for the last.
    std::ostringstream jsonOut;
    cli::Console quiet{in, jsonOut, err};
    options.json = options.yes = true;
    options.repeat = 1;
    clock.span(0.5);
    looked = 0;
    ASSERT_EQ(cli::measureCommand(options, quiet, files, clock, runner), 0) << err.str();
    const auto report = nlohmann::json::parse(jsonOut.str());
    EXPECT_EQ(report["drives"]["source"][0]["name"], "vda");
    EXPECT_EQ(report["runs"][0]["drives"]["destination"][0]["name"], "vdb");
}

TEST(Drives, TheOptionNamesEachPathsDriveWithoutCopying) {
    TempDir dir;
    writeFile(dir / "file", "x");
    std::istringstream in;
    std::ostringstream out, err;
    cli::Console console{in, out, err};
    FaultFiles files;
    files.drives = [](int) { return disk("vda"); };
    const auto parse = [](std::vector<const char*> arguments) {
        arguments.insert(arguments.begin(), "transfer-speed");
        std::ostringstream parseOut, parseErr;
        return cli::parseOptions(int(arguments.size()), arguments.data(), parseOut, parseErr);
    };
    const std::string file = dir / "file", missing = dir / "missing";
    const auto options = parse({"--drives", file.c_str(), dir.path().c_str()});
    ASSERT_TRUE(std::holds_alternative<cli::DrivesOptions>(options));
    EXPECT_EQ(cli::driveCommand(std::get<cli::DrivesOptions>(options), console, files), 0);
    // Each drive's text, then where its file system is mounted and its room (the real ones).
    const std::string line = ": " + measure::driveText(disk("vda")) + "、マウント先 ";
    const std::string said = out.str();
    const std::size_t second = said.find('\n') + 1;
    EXPECT_EQ(said.substr(0, file.size() + line.size()), file + line) << said;
    EXPECT_EQ(said.substr(second, dir.path().string().size() + line.size()), dir.path().string() + line) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_EQ(err.str(), "");

    // A path that cannot be looked at says why, and the others are still named.
    out.str("");
    auto json = std::get<cli::DrivesOptions>(parse({"--json", "--drives", missing.c_str(), file.c_str()}));
    EXPECT_EQ(cli::driveCommand(json, console, files), 1);
    EXPECT_EQ(err.str(), "ERROR: ドライブを調べられません: " + missing + "\nファイルまたはフォルダがありません\n");
    const auto report = nlohmann::json::parse(out.str());
    EXPECT_EQ(report["exit_status"], 1);
    EXPECT_TRUE(report["drives"][0]["drive"].is_null());
    EXPECT_EQ(report["drives"][1]["drive"][0]["name"], "vda");

    // Without a path it is a usage error; after "--" it is a path like any other.
    ASSERT_TRUE(std::holds_alternative<int>(parse({"--drives"})));
    EXPECT_EQ(std::get<int>(parse({"--drives"})), cli::kUsageStatus);
    const auto dashed = parse({"--", "--drives", "to"});
    EXPECT_TRUE(std::holds_alternative<cli::MeasureOptions>(dashed));
}

// A loop-mounted image is said as one, on the drive under it, in the line and in the JSON; a
// name with a line break is quoted, so that the line stays one.
TEST(Drives, AnImageIsSaidAsTheImageOnItsDrive) {
    TempDir dir;
    writeFile(dir / "file", "x");
    std::istringstream in;
    std::ostringstream out, err;
    cli::Console console{in, out, err};
    FaultFiles files;
    files.drives = [](int) {
        measure::DriveEnd end = disk("vda");
        end.disks[0].through = {"loop3: /var/tmp/fs\n.img"};
        end.disks[0].image = "/var/tmp/fs\n.img";
        return end;
    };
    cli::DrivesOptions options;
    options.paths = {dir / "file"};
    EXPECT_EQ(cli::driveCommand(options, console, files), 0);
    EXPECT_EQ(out.str().substr(0, out.str().find("、マウント先 ")),
              dir / "file" + ": vda (virtio) 上のイメージ $'fs\\n.img'");

    out.str("");
    options.json = true;
    EXPECT_EQ(cli::driveCommand(options, console, files), 0);
    const auto report = nlohmann::json::parse(out.str());
    EXPECT_EQ(report["drives"][0]["drive"][0]["image"], "/var/tmp/fs\n.img");
    EXPECT_EQ(report["drives"][0]["drive"][0]["name"], "vda");
}

// Where each path's file system is mounted, which it is, and the room it grants: a real tmpfs of
// 1 MiB, in the line and in the JSON.
TEST(Drives, EachPathsMountItsFileSystemAndItsRoom) {
    TmpfsMount small("1m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    writeFile(small / "file", std::string(4096, 'x'));
    const clitest::Ended lines = clitest::run({"--drives", small / "file"});
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.out, small / "file" + ": メモリ (tmpfs)、マウント先 " + small.path() +
                             " (tmpfs)、空き 1,020 Kバイト / 全体 1 Mバイト\n");
    const auto json = nlohmann::json::parse(clitest::run({"--drives", "--json", small / "file"}).out);
    const auto& entry = json["drives"][0];
    EXPECT_EQ(entry["mount_point"], small.path());
    EXPECT_EQ(entry["file_system"], "tmpfs");
    EXPECT_EQ(entry["total_bytes"], 1u << 20);
    EXPECT_EQ(entry["free_bytes"], (1u << 20) - 4096);
}

// The files written around the copy, and the steps after it, on the real program: course files
// that name the run's own files, devices, FIFOs or a neighbour's link; a folder that fills up;
// standard output that is full, closed or read by no one; a file size limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "program.h"
#include "support/altering_mount.h"
#include "support/as_nobody.h"
#include "support/bind_mount.h"
#include "support/loop_mount.h"
#include "support/read_throttle.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"
#include "support/unnamed_files.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSize = std::size_t(4) << 20;

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Folder {
    TempDir dir;
    const std::string bytes = patternBytes(kSize);
    Folder() { writeFile(dir / "a.bin", bytes); }
    std::string operator/(const std::string& name) const { return dir / name; }
};

}  // namespace

// Each refused before anything is deleted or copied, with its reason, status 1 and nothing of the
// run left: the source and an existing destination as they were, no copy, no hidden file.
TEST(OutputFiles, ThoseThatMayNotBeWrittenAreRefusedBeforeAnythingIsTouched) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(Folder&)> arguments;  // made in the folder
        const char* reason;
    };
    const Case cases[] = {
        {"the source",
         [](Folder& f) {
             return std::vector<std::string>{"--samples", f / "a.bin", f / "a.bin", f / "b.bin"};
         },
         "出力ファイルが転送元または転送先と同じファイルです"},
        {"the destination",
         [](Folder& f) {
             return std::vector<std::string>{"--chart", f / "b.bin", f / "a.bin", f / "b.bin"};
         },
         "出力ファイルが転送元または転送先と同じファイルです"},
        {"another name of the source",
         [](Folder& f) {
             fs::create_hard_link(f / "a.bin", f / "same.bin");
             return std::vector<std::string>{"--samples", f / "same.bin", f / "a.bin", f / "b.bin"};
         },
         "出力ファイルが転送元または転送先と同じファイルです"},
        {"a later run's numbered name that is the source",
         [](Folder& f) {
             fs::rename(f / "a.bin", f / "run-2.bin");
             return std::vector<std::string>{"--repeat", "2", "--samples", f / "run.bin", f / "run-2.bin", f / "b.bin"};
         },
         "出力ファイルが転送元または転送先と同じファイルです"},
        {"a FIFO, which would hang an open",
         [](Folder& f) {
             ::mkfifo((f / "course.csv").c_str(), 0666);
             return std::vector<std::string>{"--samples", f / "course.csv", f / "a.bin", f / "b.bin"};
         },
         "通常のファイル以外のもの"},
        {"a device",
         [](Folder& f) {
             ::mknod((f / "disk").c_str(), S_IFBLK | 0600, makedev(7, 0));
             return std::vector<std::string>{"--samples", f / "disk", f / "a.bin", f / "b.bin"};
         },
         "通常のファイル以外のもの"},
        {"a folder",
         [](Folder& f) {
             fs::create_directory(f / "out");
             return std::vector<std::string>{"--chart", f / "out", f / "a.bin", f / "b.bin"};
         },
         "通常のファイル以外のもの"},
        {"a folder that is not there",
         [](Folder& f) {
             return std::vector<std::string>{"--samples", f / "gone/course.csv", f / "a.bin", f / "b.bin"};
         },
         "出力ファイルを作成する: ファイルまたはフォルダがありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        writeFile(folder / "b.bin", "the old copy");
        std::vector<std::string> arguments = c.arguments(folder);
        arguments.insert(arguments.begin(), "--yes");
        const auto before = namesIn(folder.dir.path());
        const clitest::Ended ended = clitest::run(arguments);
        EXPECT_EQ(ended.status, 1) << ended.err;
        EXPECT_TRUE(contains(ended.err, "ERROR: 出力ファイルを書き込めません: ")) << ended.err;
        EXPECT_TRUE(contains(ended.err, c.reason)) << ended.err;
        EXPECT_EQ(ended.out, "");
        EXPECT_EQ(namesIn(folder.dir.path()), before);
        EXPECT_EQ(readFile(folder / "b.bin"), "the old copy");
        const std::string source = fs::exists(folder / "a.bin") ? folder / "a.bin" : folder / "run-2.bin";
        EXPECT_TRUE(readFile(source) == folder.bytes);
    }
}

TEST(OutputFiles, OneFileNamedTwiceOrNoneAtAllIsAUsageMistake) {
    Folder folder;
    fs::create_directory(folder / "sub");
    const std::string csv = folder / "c.csv";
    const std::vector<std::string> cases[] = {
        {"--samples", csv, "--chart", csv},
        {"--samples", csv, "--chart", folder / "./c.csv"},
        {"--samples", csv, "--chart", folder / "sub/../c.csv"},
        {"--repeat", "2", "--samples", csv, "--chart", csv},
        {"--samples", ""},
        {"--chart", ""},
    };
    for (std::vector<std::string> arguments : cases) {
        arguments.insert(arguments.end(), {folder / "a.bin", folder / "b.bin"});
        const clitest::Ended ended = clitest::run(arguments);
        EXPECT_EQ(ended.status, 2) << arguments[1] << ": " << ended.err;
        EXPECT_TRUE(contains(ended.err, "詳しくは 'transfer-speed --help'")) << ended.err;
        EXPECT_EQ(namesIn(folder.dir.path()), (std::vector<std::string>{"a.bin", "sub"}));
    }
}

// In a folder everyone can write to, a neighbour's link at the course file's name points at a
// file of root's: the link is replaced by the course, and root's file keeps its bytes and mode.
TEST(OutputFiles, ANeighboursLinkAtTheNameIsReplacedNeverFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "a neighbour needs another user: run as root";
    Folder folder;
    const std::string shared = folder / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    ::chmod(folder.dir.path().c_str(), 0755);
    writeFile(folder / "victim.txt", "root's own");
    ::chmod((folder / "victim.txt").c_str(), 0600);
    const std::string planted = asNobody([&] {
        for (const char* name : {"course.csv", "chart.svg"})
            if (::symlink((folder / "victim.txt").c_str(), (shared + "/" + name).c_str()) != 0)
                return std::string("no link");
        return std::string("planted");
    });
    ASSERT_EQ(planted, "planted");

    const clitest::Ended ended = clitest::run(
        {"--samples", shared + "/course.csv", "--chart", shared + "/chart.svg", folder / "a.bin", folder / "b.bin"});
    ASSERT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(readFile(folder / "victim.txt"), "root's own");
    struct stat victim {};
    ::stat((folder / "victim.txt").c_str(), &victim);
    EXPECT_EQ(victim.st_mode & 07777, 0600u);
    for (const char* name : {"course.csv", "chart.svg"}) {
        struct stat written {};
        ASSERT_EQ(::lstat((shared + "/" + name).c_str(), &written), 0);
        EXPECT_TRUE(S_ISREG(written.st_mode)) << name;
    }
    EXPECT_EQ(readFile(shared + "/course.csv").rfind("seconds,bytes,bits_per_second\r\n", 0), 0u);
    EXPECT_EQ(namesIn(shared), (std::vector<std::string>{"chart.svg", "course.csv"}));
}

// A run killed during its copy (SIGKILL: nothing is cleaned up) leaves nothing beside its
// outputs where their folder holds unnamed files: they are unnamed until written, as the copy is.
// Where the folder cannot hold them (FUSE), they are made under hidden names and written as before.
TEST(OutputFiles, AKilledRunLeavesNoHiddenFileWhereTheFolderHoldsUnnamedFiles) {
    TempDir target;
    if (!holdsUnnamedFiles(target.path())) GTEST_SKIP() << "the temporary folder makes no unnamed files";
    // The source on its own file system, read at 16 MiB/s: some three seconds for 48 MiB.
    LoopMount slow("ext4", 128);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    writeFile(slow / "big.bin", patternBytes(std::size_t(48) << 20));
    ReadThrottle throttle(slow.deviceNumber(), std::uint64_t(16) << 20);
    if (!throttle.available()) GTEST_SKIP() << throttle.reason();
    clitest::OnTerminal terminal({"--no-history", "--metrics", target / "run.prom", "--samples", target / "course.csv",
                                  "--chart", target / "chart.svg", slow / "big.bin", target / "copy.bin"},
                                 true);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(throttle.add(terminal.pid()));
    terminal.go();
    ASSERT_TRUE(terminal.waitFor("\r[1-9][0-9.,]* Mバイト  [0-9]+%"));  // under way, every output made
    ::kill(terminal.pid(), SIGKILL);
    const clitest::Ended ended = terminal.finish();
    EXPECT_FALSE(ended.exited);
    EXPECT_EQ(namesIn(target.path()), std::vector<std::string>{});

    BindMount fuse;
    if (!fuse.mounted()) GTEST_SKIP() << fuse.reason();
    ASSERT_FALSE(holdsUnnamedFiles(fuse.fuse()));
    Folder folder;
    const clitest::Ended written = clitest::run({"--no-history", "--metrics", fuse.fuse() + "/run.prom", "--samples",
                                                 fuse.fuse() + "/course.csv", folder / "a.bin", folder / "b.bin"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(namesIn(fuse.back()), (std::vector<std::string>{"course.csv", "run.prom"}));
    EXPECT_TRUE(contains(readFile(fuse.back() + "/run.prom"), "transfer_speed_success"));
}

// A course file whose folder fills up after the copy: the copy and its figures stand, the check
// still runs, the failure names the file and why, nothing of it is left, and the status is 1.
TEST(OutputFiles, AFailedWriteAfterTheCopyKeepsTheCopyAndSaysWhichFile) {
    TmpfsMount small("64k");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is refused here (root only)";
    Folder folder;
    writeFile(small / "filler", std::string(small.freeBytes(), 'x'));  // room for names, not for bytes
    const std::string csv = small / "course.csv";
    const clitest::Ended ended =
        clitest::run({"--json", "--verify", "--samples", csv, folder / "a.bin", folder / "b.bin"});
    EXPECT_EQ(ended.status, 1) << ended.err;
    EXPECT_TRUE(contains(ended.err, "ERROR: 速度の推移を書き込めませんでした: " + csv +
                                        "\n出力ファイルに書き込む: ドライブの空き容量が足りません\n"))
        << ended.err;
    const auto report = nlohmann::json::parse(ended.out);
    EXPECT_EQ(report["outcome"], "copied");
    EXPECT_TRUE(report["error_detail"].is_null());
    EXPECT_EQ(report["verify"]["equal"], true);
    ASSERT_EQ(report["output_errors"].size(), 1u);
    EXPECT_EQ(report["output_errors"][0]["path"], csv);
    EXPECT_EQ(report["output_errors"][0]["step"], "write_output");
    EXPECT_EQ(report["output_errors"][0]["errno"], ENOSPC);
    EXPECT_TRUE(readFile(folder / "b.bin") == folder.bytes);
    EXPECT_EQ(namesIn(small.path()), std::vector<std::string>{"filler"});
}

// After the copy, a write into a pipe no one reads or past the file size limit is a failed write,
// never the end of the command: the course files are written whole or not at all, and standard
// output's own failure is said at the end (a reader that went away ends it quietly, as SIGPIPE).
TEST(AfterTheCopy, FailedWritesAreFailuresNeverTheCommandsEnd) {
    struct Case {
        const char* name;
        std::function<void()> standardOutput;  // in the child, before the program starts
        int status;
        const char* said;  // on standard error
    };
    const Case cases[] = {
        {"a full disk", [] { ::dup2(::open("/dev/full", O_WRONLY), 1); }, 1,
         "transfer-speed: 標準出力に書き込めませんでした: ドライブの空き容量が足りません\n"},
        {"closed", [] { ::close(1); }, 1,
         "transfer-speed: 標準出力に書き込めませんでした: 開いていないファイルです (閉じられた出力など)\n"},
        {"a pipe no one reads",
         [] {
             int ends[2];
             if (::pipe(ends) != 0) ::_exit(126);
             ::close(ends[0]);
             ::dup2(ends[1], 1);
         },
         141, ""},
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (json ? ", --json" : ""));
            Folder folder;
            std::vector<std::string> arguments{"--samples",          folder / "course.csv", "--chart",
                                               folder / "chart.svg", folder / "a.bin",      folder / "b.bin"};
            if (json) arguments.insert(arguments.begin(), "--json");
            const clitest::Ended ended = clitest::run(arguments, "/dev/null", c.standardOutput);
            EXPECT_TRUE(ended.exited) << "killed by signal " << ended.status - 128;
            EXPECT_EQ(ended.status, c.status) << ended.err;
            EXPECT_EQ(ended.err, c.said);
            // The work was all done, and nothing of standard output went into a file of the run's.
            EXPECT_TRUE(readFile(folder / "b.bin") == folder.bytes);
            const std::string svg = readFile(folder / "chart.svg");
            EXPECT_GE(svg.size(), 7u);
            EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
            EXPECT_EQ(readFile(folder / "course.csv").rfind("seconds,", 0), 0u);
        }
    }

    // The file size limit lets the copy through and not its chart (some 500 bytes for a copy too
    // short to have a course): no part of the chart is left.
    AlteringMount slow(AlteringMount::kNoChange, 4096);  // a copy long enough to be timed
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    Folder folder;
    writeFile(folder / "small.bin", patternBytes(300));
    const clitest::Ended limited = clitest::run(
        {"--json", "--chart", folder / "chart.svg", folder / "small.bin", slow.mount() + "/copy.bin"}, "/dev/null", [] {
            const rlimit limit{400, 400};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    EXPECT_TRUE(limited.exited) << "killed by signal " << limited.status - 128;
    EXPECT_EQ(limited.status, 1) << limited.err;
    const auto report = nlohmann::json::parse(limited.out);
    EXPECT_EQ(report["outcome"], "copied");
    ASSERT_EQ(report["output_errors"].size(), 1u) << report;
    EXPECT_EQ(report["output_errors"][0]["errno"], EFBIG);
    EXPECT_EQ(namesIn(folder.dir.path()), (std::vector<std::string>{"a.bin", "small.bin"}));
}

// A copy read back from a drive that reads at 4 MiB/s: Ctrl-C during the check ends the command
// within a piece, the complete copy stays, and the outcome and status say so. The progress line
// names each step, since the run has more than the copy.
TEST(AfterTheCopy, AStopDuringTheCheckEndsItWithinAPieceAndKeepsTheCopy) {
    LoopMount slow("ext4", 96);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    ReadThrottle throttle(slow.deviceNumber(), std::uint64_t(4) << 20);
    if (!throttle.available()) GTEST_SKIP() << throttle.reason();
    Folder folder;
    const std::string big = patternBytes(std::size_t(48) << 20);  // some 12 s to read back
    writeFile(folder / "big.bin", big);
    clitest::OnTerminal terminal(
        {"--json", "--verify", "--samples", folder / "course.csv", folder / "big.bin", slow / "copy.bin"}, true);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(throttle.add(terminal.pid()));
    terminal.go();
    ASSERT_TRUE(terminal.waitFor("\r検証  [0-9.,]+ [KMG]?バイト  [0-9]+%", std::chrono::seconds(60)));
    const auto asked = std::chrono::steady_clock::now();
    terminal.type("\x03");
    const clitest::Ended ended = terminal.finish();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 130);
    EXPECT_LT(waited, 5.0);  // the whole check would take another ten seconds
    EXPECT_TRUE(contains(ended.err, "\rコピー  ")) << ended.err;
    const auto report = nlohmann::json::parse(ended.out);
    EXPECT_EQ(report["outcome"], "copied");
    EXPECT_EQ(report["exit_status"], 130);
    EXPECT_EQ(report["verify"]["stopped"], true);
    EXPECT_TRUE(report["verify"]["equal"].is_null());
    EXPECT_TRUE(readFile(slow / "copy.bin") == big);
    EXPECT_EQ(readFile(folder / "course.csv").rfind("seconds,", 0), 0u);
}

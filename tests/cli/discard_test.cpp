// --discard: the real program makes, flushes and measures each copy in the destination's folder,
// and leaves the folder as it found it, whatever is at the name and however the run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli/cli_texts.h"
#include "measure/copy/pending_file.h"
#include "measure/text/messages.h"
#include "program.h"
#include "support/bind_mount.h"
#include "support/loop_mount.h"
#include "support/read_throttle.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;
using clitest::Ended;

namespace {

constexpr std::size_t kSize = 20000000;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every name in the folder, hidden ones too, with what each holds.
std::vector<std::pair<std::string, std::string>> contentsOf(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> held;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        held.emplace_back(entry.path().filename(), readFile(entry.path()));
    std::sort(held.begin(), held.end());
    return held;
}

// A file that was at the name before the run, as the run must leave it: same bytes, same file.
struct Existing {
    std::string path;
    struct stat before {};
    explicit Existing(std::string at) : path(std::move(at)) {
        writeFile(path, "keep me");
        ::lstat(path.c_str(), &before);
    }
    bool untouched() const {
        struct stat now {};
        return ::lstat(path.c_str(), &now) == 0 && now.st_ino == before.st_ino && now.st_size == before.st_size &&
               now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
               readFile(path) == "keep me";
    }
};

// A folder the copies are made in: `shown` as the program sees it, `back` as it really is (the
// same but for FUSE), and the file-system name the run reports for it.
struct Place {
    std::string name, shown, back, fileSystem;
};

}  // namespace

// In a folder that holds unnamed files (ext4, tmpfs) and in one that does not (FUSE, where the
// copy has a hidden name until it is let go): repeated runs as JSON into a free name, and a
// verified run at the name of an existing file with no --yes and no terminal to ask on. Each
// measures a whole copy on the destination's drive, says it was discarded, asks nothing, and
// leaves the folder exactly as it was.
TEST(Discard, LeavesTheFolderAsItWasAndMeasuresAWholeCopy) {
    TempDir dir;
    const std::string source = dir / "source.bin";
    writeFile(source, patternBytes(kSize));
    std::filesystem::create_directory(dir / "local");
    // Too small for two copies at once: each run's copy is gone before the next is made.
    TmpfsMount tmpfs("30m");
    BindMount fuse;
    std::vector<Place> places{{"local folder", dir / "local", dir / "local", ""}};
    std::vector<std::string> unchecked;
    if (tmpfs.mounted())
        places.push_back({"tmpfs", tmpfs.path(), tmpfs.path(), "tmpfs"});
    else
        unchecked.push_back("tmpfs (mounting needs root)");
    if (fuse.mounted())
        places.push_back({"FUSE", fuse.fuse(), fuse.back(), "fuse"});
    else
        unchecked.push_back("FUSE (" + fuse.reason() + ")");

    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool atExisting;
    };
    const Case cases[] = {
        {"twice into a free name, as JSON", {"--json", "--repeat", "2"}, false},
        {"at an existing file, read back", {"--verify"}, true},
    };
    for (const Place& place : places) {
        for (const Case& c : cases) {
            SCOPED_TRACE(place.name + std::string(": ") + c.name);
            const Existing existing(place.shown + "/existing.bin");
            const auto before = contentsOf(place.back);
            std::vector<std::string> arguments = c.options;
            for (const std::string& argument :
                 {std::string("--discard"), source, place.shown + (c.atExisting ? "/existing.bin" : "/copy.bin")})
                arguments.push_back(argument);
            const Ended ended = clitest::run(arguments);
            EXPECT_EQ(ended.status, 0) << ended.err;
            EXPECT_TRUE(contentsOf(place.back) == before);
            EXPECT_TRUE(existing.untouched());
            EXPECT_FALSE(contains(ended.err, measure::messages::kOverwriteQuestion)) << ended.err;
            EXPECT_FALSE(contains(ended.err, cli::texts::kCannotAsk)) << ended.err;
            if (c.atExisting) {
                EXPECT_TRUE(std::regex_search(ended.out, std::regex("^ファイルサイズ 19.07 Mバイト\n処理時間 ")))
                    << ended.out;
                EXPECT_TRUE(contains(ended.out, "\n検証: 一致 (読み戻し ")) << ended.out;
                EXPECT_TRUE(ended.out.ends_with(std::string("\n") + cli::texts::kDiscarded + "\n")) << ended.out;
                continue;
            }
            const auto report = nlohmann::json::parse(ended.out, nullptr, false);
            ASSERT_FALSE(report.is_discarded()) << ended.out;
            EXPECT_EQ(report["outcome"], "copied");
            ASSERT_EQ(report["runs"].size(), 2u);
            for (const auto& run : report["runs"]) {
                EXPECT_EQ(run["discarded"], true);
                EXPECT_EQ(run["outcome"], "copied");
                EXPECT_EQ(run["bytes"], kSize);
                // Made and flushed in that folder: all of it reached its drive.
                if (!run["samples"].empty()) {
                    EXPECT_EQ(run["samples"].back()[1], kSize);
                }
                if (!place.fileSystem.empty()) {
                    EXPECT_EQ(run["file_systems"]["destination"], place.fileSystem);
                }
            }
        }
    }
    if (!unchecked.empty()) {
        std::string skipped;
        for (const std::string& what : unchecked) skipped += " " + what;
        GTEST_SKIP() << "not checked:" << skipped;
    }
}

// Nothing is left either when a signal stops the run (during the copy, where the copy on FUSE has
// its hidden name; during the read-back of a complete copy held open), or when the copy fails
// (writes past a file size limit, as under "ulimit -f"), and what was at the name stays as it was.
TEST(Discard, AStopOrAFailureLeavesNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir / "local");
    writeFile(dir / "source.bin", patternBytes(kSize));
    BindMount fuse;
    // A source read at 16 MiB/s, some three seconds for 48 MiB, and a folder on the same drive,
    // from which the copy reads back as slowly.
    LoopMount slow("ext4", 160);
    const std::string big = slow / "big.bin";
    if (slow.mounted()) {
        writeFile(big, patternBytes(std::size_t(48) << 20));
        std::filesystem::create_directory(slow / "copies");
    }
    const auto oneMebibyte = [] {
        const rlimit limit{rlim_t(1) << 20, rlim_t(1) << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };

    struct Case {
        std::string name;
        std::string shown, back;           // the folder, as the program sees it and as it is
        std::vector<std::string> options;  // before the paths
        std::string stopAt;                // the progress that a Ctrl-C follows; none: run to its end
        bool hiddenMeanwhile;              // the copy has a hidden name until it is let go
        bool mounted;
        std::string reason;  // why a case cannot run here
    };
    const std::string copying = "\r[1-9][0-9.,]* Mバイト  [0-9]+%";
    const std::string checking = "\r検証  [0-9.,]+ [KMG]?バイト  [0-9]+%";
    const std::vector<Case> cases = {
        {"Ctrl-C during the copy, under a hidden name on FUSE",
         fuse.fuse(),
         fuse.back(),
         {},
         copying,
         true,
         fuse.mounted() && slow.mounted(),
         fuse.mounted() ? slow.reason() : fuse.reason()},
        {"Ctrl-C during the read-back of the held copy",
         slow / "copies",
         slow / "copies",
         {"--verify"},
         checking,
         false,
         slow.mounted(),
         slow.reason()},
        {"the file size limit, in a local folder", dir / "local", dir / "local", {}, "", false, true, ""},
        {"the file size limit, on FUSE", fuse.fuse(), fuse.back(), {}, "", false, fuse.mounted(), fuse.reason()},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.mounted) {
            skipped += " [" + c.name + ": " + c.reason + "]";
            continue;
        }
        const Existing existing(c.shown + "/existing.bin");
        const auto before = contentsOf(c.back);
        std::vector<std::string> arguments = c.options;
        arguments.push_back("--discard");
        Ended ended;
        if (c.stopAt.empty()) {
            for (const std::string& path : {dir / "source.bin", existing.path}) arguments.push_back(path);
            ended = clitest::run(arguments, "/dev/null", oneMebibyte);
            EXPECT_EQ(ended.status, 1) << ended.err;
            EXPECT_TRUE(contains(ended.err, measure::messages::kCopyFailed)) << ended.err;
        } else {
            ReadThrottle throttle(slow.deviceNumber(), std::uint64_t(16) << 20);
            if (!throttle.available()) {
                skipped += " [" + c.name + ": " + throttle.reason() + "]";
                continue;
            }
            for (const std::string& path : {big, existing.path}) arguments.push_back(path);
            clitest::OnTerminal terminal(arguments, true);
            ASSERT_TRUE(throttle.add(terminal.pid()));
            terminal.go();
            ASSERT_TRUE(terminal.waitFor(c.stopAt, std::chrono::seconds(60)));
            // On FUSE the copy is seen under its hidden name meanwhile.
            if (c.hiddenMeanwhile) {
                bool hidden = false;
                for (const auto& entry : std::filesystem::directory_iterator(c.back))
                    hidden = hidden || entry.path().filename().string().starts_with(measure::kTemporaryNamePrefix);
                EXPECT_TRUE(hidden);
            }
            terminal.type("\x03");
            ended = terminal.finish();
            EXPECT_EQ(ended.status, 130) << ended.err;
        }
        EXPECT_TRUE(ended.exited);  // by itself, having let its copy go
        EXPECT_TRUE(contentsOf(c.back) == before);
        EXPECT_TRUE(existing.untouched());
    }
    if (!skipped.empty()) GTEST_SKIP() << "not checked:" << skipped;
}

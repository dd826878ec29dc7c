// The history of runs and the run's other files on the real program: an output file that names
// the history (or a file SQLite makes beside it) is refused and the history keeps every run; a
// history that names the source, the destination or an output is refused and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include <stdlib.h>
#include <sys/stat.h>

#include "program.h"
#include "support/temp_dir.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSize = std::size_t(4) << 20;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file under a folder with its bytes and mode, hidden ones included.
std::map<std::string, std::pair<std::string, mode_t>> filesUnder(const std::string& folder) {
    std::map<std::string, std::pair<std::string, mode_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        files[entry.path().string()] = {entry.is_regular_file() ? readFile(entry.path()) : "", status.st_mode};
    }
    return files;
}

// A folder with a source, and the history the program keeps by default under it.
struct Scene {
    TempDir dir;
    const std::string bytes = patternBytes(kSize);
    const std::string source = dir / "a.bin", destination = dir / "b.bin";
    const std::string defaultHistory = dir / "state/transfer-speed/history.sqlite3";
    Scene() { writeFile(source, bytes); }
    // The program with the state folder under the scene's folder.
    clitest::Ended run(std::vector<std::string> arguments) const {
        const std::string state = dir / "state";
        return clitest::run(arguments, "/dev/null", [state] {
            ::unsetenv("STATE_DIRECTORY");
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        });
    }
};

}  // namespace

// Each output refused before the copy, by the history as it is there (a real one, with a run in
// it) or by the name SQLite will give a side file: status 1, no copy, and the history's files as
// they were, every earlier run in them.
TEST(HistoryClash, AnOutputNamingTheHistoryIsRefusedAndTheHistoryKeepsItsRuns) {
    struct Case {
        const char* name;
        bool byDefault;  // the history at its default path, else --history-file state/runs-2.db
        std::function<std::vector<std::string>(const std::string& history)> outputs;
        std::string refusedName;  // the output named in the refusal, beside the history
    };
    const Case cases[] = {
        {"--metrics", false,
         [](const std::string& h) {
             return std::vector<std::string>{"--metrics", h};
         },
         "runs-2.db"},
        {"--samples", false,
         [](const std::string& h) {
             return std::vector<std::string>{"--samples", h};
         },
         "runs-2.db"},
        {"--chart at the log not there yet", false,
         [](const std::string& h) {
             return std::vector<std::string>{"--chart", h + "-wal"};
         },
         "runs-2.db-wal"},
        {"--metrics at the journal", false,
         [](const std::string& h) {
             return std::vector<std::string>{"--metrics", h + "-journal"};
         },
         "runs-2.db-journal"},
        {"a later run's numbered name", false,
         [](const std::string& h) {
             return std::vector<std::string>{"--repeat", "2", "--samples", fs::path(h).parent_path() / "runs.db"};
         },
         "runs-2.db"},
        {"--metrics at the default history", true,
         [](const std::string& h) {
             return std::vector<std::string>{"--metrics", h};
         },
         "history.sqlite3"},
        {"--samples at the default history's index", true,
         [](const std::string& h) {
             return std::vector<std::string>{"--samples", h + "-shm"};
         },
         "history.sqlite3-shm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        fs::create_directory(scene.dir / "state");
        const std::string history = c.byDefault ? scene.defaultHistory : scene.dir / "state/runs-2.db";
        std::vector<std::string> own;
        if (!c.byDefault) own = {"--history-file", history};
        std::vector<std::string> first = own;
        first.insert(first.end(), {scene.source, scene.dir / "first.bin"});
        ASSERT_EQ(scene.run(first).status, 0);
        ASSERT_TRUE(fs::is_regular_file(history));
        const auto before = filesUnder(scene.dir / "state");

        std::vector<std::string> arguments = own;
        for (const std::string& output : c.outputs(history)) arguments.push_back(output);
        arguments.insert(arguments.end(), {scene.source, scene.destination});
        const clitest::Ended ended = scene.run(arguments);
        EXPECT_EQ(ended.status, 1) << ended.err;
        EXPECT_TRUE(contains(ended.err, "ERROR: 出力ファイルを書き込めません: " +
                                            (fs::path(history).parent_path() / c.refusedName).string() +
                                            "\n出力ファイルが実行の履歴のファイル"))
            << ended.err;
        EXPECT_FALSE(fs::exists(scene.destination));
        EXPECT_EQ(filesUnder(scene.dir / "state"), before);

        // The history still lists its run, copied.
        std::vector<std::string> listing = own;
        listing.insert(listing.begin(), "--history");
        const clitest::Ended listed = scene.run(listing);
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_TRUE(contains(listed.out, "\n1 ") && contains(listed.out, "完了")) << listed.out;
    }

    // Without a history the name is a file like any other.
    Scene scene;
    fs::create_directories(fs::path(scene.defaultHistory).parent_path());
    writeFile(scene.defaultHistory, "not kept");
    const clitest::Ended ended =
        scene.run({"--no-history", "--metrics", scene.defaultHistory, scene.source, scene.destination});
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_TRUE(contains(readFile(scene.defaultHistory), "transfer_speed_success"));
}

// A history that is the source, the destination (there or not yet), the same file under another
// name, one whose side file SQLite would make at the destination's name, or an output: refused
// before anything of the run, status 1, and no file written, made or opened as the history.
TEST(HistoryClash, AHistoryNamingTheRunsFilesIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(Scene&)> arguments;  // and the history's path, first
        const char* said;
    };
    const char* partOfTheRun =
        "ERROR: 履歴のファイル (またはその -wal、-shm、-journal) が転送元または転送先と同じファイルです: ";
    const Case cases[] = {
        {"an empty source",
         [](Scene& s) {
             writeFile(s.source, "");
             return std::vector<std::string>{s.source, s.source, s.destination};
         },
         partOfTheRun},
        {"the source",
         [](Scene& s) {
             return std::vector<std::string>{s.source, s.source, s.destination};
         },
         partOfTheRun},
        {"another name of the source",
         [](Scene& s) {
             fs::create_hard_link(s.source, s.dir / "same.bin");
             return std::vector<std::string>{s.dir / "same.bin", s.source, s.destination};
         },
         partOfTheRun},
        {"a link to the source",
         [](Scene& s) {
             fs::create_symlink(s.source, s.dir / "link.bin");
             return std::vector<std::string>{s.dir / "link.bin", s.source, s.destination};
         },
         partOfTheRun},
        {"the destination there",
         [](Scene& s) {
             writeFile(s.destination, "the old copy");
             return std::vector<std::string>{s.destination, "--yes", s.source, s.destination};
         },
         partOfTheRun},
        {"the destination not there yet",
         [](Scene& s) {
             return std::vector<std::string>{s.dir / "./b.bin", s.source, s.destination};
         },
         partOfTheRun},
        {"a history whose journal is the destination",
         [](Scene& s) {
             return std::vector<std::string>{s.dir / "b", s.source, s.dir / "b-journal"};
         },
         partOfTheRun},
        {"an output",
         [](Scene& s) {
             return std::vector<std::string>{s.dir / "run.prom", "--metrics", s.dir / "run.prom", s.source,
                                             s.destination};
         },
         "出力ファイルが実行の履歴のファイル"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        std::vector<std::string> arguments = c.arguments(scene);
        const std::string history = arguments.front();
        arguments.insert(arguments.begin(), "--history-file");
        const auto before = filesUnder(scene.dir.path());
        const clitest::Ended ended = scene.run(arguments);
        EXPECT_EQ(ended.status, 1) << ended.err;
        EXPECT_TRUE(contains(ended.err, c.said)) << ended.err;
        if (std::string(c.said) == partOfTheRun) {
            EXPECT_TRUE(contains(ended.err, partOfTheRun + history + "\n")) << ended.err;
        }
        EXPECT_EQ(filesUnder(scene.dir.path()), before);
    }
}

// Finding the history's file on real folders, links, FIFOs and a full tmpfs: the path walked with
// links followed only where no one else could have put them, what is not a file beside it
// refused before SQLite waits on it, no empty file left behind, and a listing on a full disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/unique_fd.h"
#include "measure/history/history.h"
#include "measure/history/history_file.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace measure;
using namespace testsupport;

namespace {

std::string openedOrWhy(const std::string& path) {
    auto history = History::open(path);
    return std::holds_alternative<std::string>(history) ? std::get<std::string>(history) : std::string("opened");
}

RunRecord aCopy() {
    RunRecord run{.outcome = Outcome::Copied, .sourceBytes = 1 << 20};
    run.measurement = Measurement{.seconds = 1, .elapsed = std::chrono::seconds(1)};
    run.measurement->copy.copied = true;
    run.measurement->copy.bytes = 1 << 20;
    run.figures = figuresOf(run);
    return run;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The environment's value for the test's length, given back after.
class Environment {
public:
    Environment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Environment() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

// SQLite opens -journal, -wal and -shm by name: a FIFO there would hold the run in open() past
// every signal but SIGKILL. Whatever is not a plain file there is said, as at the file's name.
TEST(HistoryFile, WhatIsNotAFileBesideItIsRefusedBeforeSQLiteOpensIt) {
    TempDir dir;
    const std::string path = dir / "history.sqlite3";
    {
        auto history = History::open(path);
        ASSERT_TRUE(std::holds_alternative<History>(history));
        ASSERT_TRUE(std::holds_alternative<std::int64_t>(std::get<History>(history).record(aCopy(), {})));
    }
    const std::string bytes = readFile(path);
    writeFile(dir / "elsewhere", "not the history's");
    struct Case {
        const char* side;
        std::function<void(const std::string&)> make;
        const char* why;
    } cases[] = {
        {"-journal", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         " は通常のファイルではありません"},
        {"-wal", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         " は通常のファイルではありません"},
        {"-journal", [](const std::string& at) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); },
         " は通常のファイルではありません"},
        {"-shm", [&](const std::string& at) { ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), at.c_str()), 0); },
         " はリンクです"},
        {"-wal", [&](const std::string& at) { ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), at.c_str()), 0); },
         " はリンクです"},
    };
    for (const Case& c : cases) {
        const std::string side = path + c.side;
        SCOPED_TRACE(side);
        c.make(side);
        // Held open for writing too, so that a SQLite that does open the FIFO fails instead of waiting.
        const UniqueFd otherEnd(::open(side.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        EXPECT_EQ(openedOrWhy(path), side + c.why);
        auto reading = History::openForReading(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(reading));
        EXPECT_EQ(std::get<std::string>(reading), side + c.why);
        struct stat status {};
        EXPECT_EQ(::lstat(side.c_str(), &status), 0);  // left where it was
        std::filesystem::remove(side);
    }
    EXPECT_TRUE(readFile(path) == bytes);
    EXPECT_EQ(readFile(dir / "elsewhere"), "not the history's");
}

// A home reached through a link (/home -> var/home, a state folder kept elsewhere) keeps its
// history; a link that someone else could have put on the way is not followed, and nothing is
// made where it points.
TEST(HistoryFile, ALinkOnTheWayIsFollowedOnlyWhereNoOneElseCouldHavePutIt) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "real/state").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("real", (dir / "home").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "home/state").c_str(), (dir / "real/linked").c_str()), 0);  // absolute, via a link
    ASSERT_EQ(::symlink("../real/state/..", (dir / "real/state/up").c_str()), 0);
    const struct {
        const char* path;
        const char* madeAt;
    } followed[] = {
        {"home/state/history.sqlite3", "real/state/history.sqlite3"},
        {"home/linked/new/deeper/history.sqlite3", "real/state/new/deeper/history.sqlite3"},
        {"real/state/up/up/state/history.sqlite3", "real/state/history.sqlite3"},
    };
    for (const auto& c : followed) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(openedOrWhy(dir / c.path), "opened");
        struct stat status {};
        ASSERT_EQ(::lstat((dir / c.madeAt).c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_GT(status.st_size, 0);
    }
    struct stat made {};
    ASSERT_EQ(::stat((dir / "real/state/new").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0700u);

    ASSERT_EQ(::symlink("loop", (dir / "real/loop").c_str()), 0);
    EXPECT_EQ(openedOrWhy(dir / "real/loop/history.sqlite3"),
              dir / "real/loop: シンボリックリンクが多すぎるか、たどらないリンクです");

    if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root";
    // As in /tmp: a folder open to all (sticky), where nobody links a name to a folder of root's.
    ASSERT_EQ(::mkdir((dir / "open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((dir / "open").c_str(), 01777), 0);
    ASSERT_EQ(::mkdir((dir / "root only").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);  // for nobody to reach "open"
    EXPECT_EQ(asNobody([&] {
                  return ::symlink((dir / "root only").c_str(), (dir / "open/transfer-speed").c_str()) == 0 ? ""
                                                                                                            : "failed";
              }),
              "");
    ASSERT_EQ(::symlink((dir / "root only").c_str(), (dir / "open/mine").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "root only").c_str(), (dir / "real/theirs").c_str()), 0);
    ASSERT_EQ(::lchown((dir / "real/theirs").c_str(), kNobody, kNobody), 0);
    const struct {
        const char* path;
        std::string why;
    } refused[] = {
        {"open/transfer-speed/history.sqlite3", dir / "open/transfer-speed は別のユーザーのリンクです"},
        {"open/mine/history.sqlite3", dir / "open/mine は他のユーザーも書き込めるフォルダにあるリンクです"},
        {"real/theirs/history.sqlite3", dir / "real/theirs は別のユーザーのリンクです"},
        {"open/transfer-speed/new/history.sqlite3", dir / "open/transfer-speed は別のユーザーのリンクです"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(openedOrWhy(dir / c.path), c.why);
        auto reading = History::openForReading(dir / c.path);
        ASSERT_TRUE(std::holds_alternative<std::string>(reading));
        EXPECT_EQ(std::get<std::string>(reading), c.why);
    }
    EXPECT_TRUE(namesIn(dir / "root only").empty());
}

// A system user's home (/nonexistent) is not there: said as such, and nothing is made for it.
TEST(HistoryFile, AHomeThatIsNotThereIsSaidAndNotMade) {
    TempDir dir;
    const std::string home = dir / "nonexistent";
    const Environment noState("STATE_DIRECTORY", nullptr), noXdg("XDG_STATE_HOME", nullptr),
        missing("HOME", home.c_str());
    const std::optional<std::string> path = defaultHistoryPath();
    ASSERT_EQ(path, home + "/.local/state/transfer-speed/history.sqlite3");
    const std::string said =
        home + ": 履歴を置くホームフォルダがありません (--history-file で履歴のファイルを指定できます)";
    EXPECT_EQ(openedOrWhy(*path), said);
    EXPECT_FALSE(std::filesystem::exists(home));
    if (::geteuid() == 0) {  // as nobody, whose / is not its own
        ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
        EXPECT_EQ(asNobody([&] { return openedOrWhy(*path); }), said);
    }
}

// On a full disk: a history that cannot be made leaves no empty file, and one that is there still
// lists (a reader of a WAL file would map shared memory the disk has no room for).
TEST(HistoryFile, OnAFullDiskNothingIsLeftAndTheHistoryStillLists) {
    TmpfsMount small("256k");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is refused here (root only)";
    ASSERT_EQ(::chmod(small.path().c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((small / "kept").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((small / "new").c_str(), 0700), 0);
    const std::string kept = small / "kept/history.sqlite3";
    {
        auto history = History::open(kept);
        ASSERT_TRUE(std::holds_alternative<History>(history));
        ASSERT_TRUE(std::holds_alternative<std::int64_t>(std::get<History>(history).record(aCopy(), {})));
    }
    const std::vector<std::string> before = namesIn(small / "kept");
    const std::string bytes = readFile(kept);
    writeFile(small / "filler", std::string(small.freeBytes(), 'x'));
    ASSERT_EQ(small.freeBytes(), 0u);

    EXPECT_NE(openedOrWhy(small / "new/history.sqlite3"), "opened");
    EXPECT_TRUE(namesIn(small / "new").empty());

    auto reading = History::openForReading(kept);
    ASSERT_TRUE(std::holds_alternative<History>(reading)) << std::get<std::string>(reading);
    EXPECT_EQ(std::get<History>(reading).last(20).value().size(), 1u);
    EXPECT_TRUE(readFile(kept) == bytes);
}

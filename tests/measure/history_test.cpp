// The history on real database files: runs recorded and compared on the same drives, two
// processes at once, every fault that must leave both the measurement and the file as they were,
// and the course kept at 8 bytes a point.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include "measure/history/comparison.h"
#include "measure/history/course_pack.h"
#include "measure/history/history.h"
#include "measure/history/history_rows.h"
#include "measure/history/stored_record.h"
#include "measure/report/record_texts.h"
#include "measure/history/run_history.h"
#include "measure/system/stop_signals.h"
#include "measure/text/messages.h"
#include "support/as_nobody.h"
#include "support/damaged_history.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"

using namespace measure;
using namespace testsupport;

namespace {

DriveEnd onDisk(const std::string& fingerprint) {
    return {.kind = EndKind::Disks, .disks = {{.name = "sdb", .fingerprint = fingerprint}}, .fileSystem = "ext4"};
}

// A run that copied `bytes` in `seconds`, between drives with these fingerprints.
RunRecord copied(std::uint64_t bytes, double seconds, const std::string& from = "ssd", const std::string& to = "stick",
                 Outcome outcome = Outcome::Copied) {
    RunRecord run{
        .outcome = outcome, .sourceBytes = bytes, .sourceDrive = onDisk(from), .destinationDrive = onDisk(to)};
    run.measurement = Measurement{.seconds = seconds, .elapsed = std::chrono::nanoseconds(std::int64_t(seconds * 1e9))};
    run.measurement->copy.copied = outcome != Outcome::CopyFailed;
    run.measurement->copy.bytes = bytes;
    for (int point = 0; point <= 2000; ++point)
        run.measurement->course.push_back({seconds * point / 2000, bytes * std::uint64_t(point) / 2000});
    run.figures = figuresOf(run);
    return run;
}

History opened(const std::string& path) {
    auto history = History::open(path);
    if (auto* why = std::get_if<std::string>(&history)) throw std::runtime_error(*why);
    return std::move(std::get<History>(history));
}

std::vector<std::string> linesAfter(History& history, const RunRecord& run) {
    const auto comparison =
        compareWith(history.sameDrives(endKey(run.sourceDrive), endKey(run.destinationDrive), run.bytes()).value(),
                    run.elapsedBitsPerSecond());
    std::vector<std::string> lines = comparison ? comparisonLines(*comparison) : std::vector<std::string>{};
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(history.record(run, {.atUtc = "2026-12-20T12:00:00Z"})));
    return lines;
}

}  // namespace

TEST(History, EachCopyIsComparedWithTheEarlierOnesOnTheSameDrivesOnly) {
    TempDir dir;
    History history = opened(dir / "state/transfer-speed/history.sqlite3");
    const std::uint64_t mib = 1 << 20;
    const std::string at = localTimeText("2026-12-20T12:00:00Z");
    EXPECT_TRUE(linesAfter(history, copied(100 * mib, 1)).empty());  // the first on these drives
    EXPECT_EQ(linesAfter(history, copied(100 * mib, 2)),
              std::vector<std::string>{"前回 (" + at + "): 838.86 Mbps → 今回 -50 %"});
    // Other drives, another size (beyond ×2), and failed copies are not compared with.
    EXPECT_TRUE(linesAfter(history, copied(100 * mib, 1, "ssd", "other stick")).empty());
    EXPECT_TRUE(linesAfter(history, copied(300 * mib, 1)).empty());
    linesAfter(history, copied(100 * mib, 1, "ssd", "stick", Outcome::CopyFailed));
    EXPECT_EQ(linesAfter(history, copied(100 * mib, 1)),
              std::vector<std::string>{"前回 (" + at + "): 419.43 Mbps → 今回 +100 %"});
    // From three earlier copies on, their spread too: 1 s, 2 s and 1 s for the same 100 MiB.
    EXPECT_EQ(linesAfter(history, copied(100 * mib, 1)),
              (std::vector<std::string>{
                  "前回 (" + at + "): 838.86 Mbps → 今回 +0 %",
                  "同じドライブでの過去 3 回: 中央値 838.86 Mbps / 最小 419.43 Mbps / 最大 838.86 Mbps"}));
    // The listing, newest first, and by the drive under a path.
    const std::vector<StoredRun> last = history.last(3).value();
    ASSERT_EQ(last.size(), 3u);
    EXPECT_GT(last[0].id, last[1].id);
    EXPECT_EQ(last[1].outcome, Outcome::Copied);
    EXPECT_EQ(last[2].outcome, Outcome::CopyFailed);
    EXPECT_EQ(history.last(20, {endKey(onDisk("other stick"))}).value().size(), 1u);
    EXPECT_LE(last[0].course.size(), kStoredPoints);
    EXPECT_EQ(history.forget({last[0].id, 999999}).value(), 1);
    EXPECT_EQ(history.last(20).value().size(), 6u);
}

// A copy that failed or was stopped part way is kept as what it was: listed without a rate, its
// two phases before the end notwithstanding, and its record saying how far it got.
TEST(History, ARunThatEndedPartWayIsListedWithoutARate) {
    TempDir dir;
    History history = opened(dir / "history.sqlite3");
    const std::uint64_t mib = 1 << 20;
    const struct Case {
        Outcome outcome;
        const char* listed;
        bool rates;
    } cases[] = {
        {Outcome::Copied, messages::kHistoryCopied, true},
        {Outcome::CopyFailed, messages::kHistoryFailedRun, false},
        {Outcome::Stopped, messages::kHistoryStopped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(outcomeText(c.outcome));
        // 30 MiB: 20 MiB at 10 MiB/s, then 10 MiB at 2.5 MiB/s.
        RunRecord run = copied(30 * mib, 6, "ssd", "stick", c.outcome);
        std::vector<CoursePoint>& course = run.measurement->course;
        course.clear();
        for (std::uint64_t second = 0; second <= 6; ++second)
            course.push_back({double(second), second <= 2 ? 10 * mib * second : 20 * mib + 5 * mib * (second - 2) / 2});
        run.measurement->copy.copied = c.outcome == Outcome::Copied;
        run.measurement->copy.bytes = course.back().bytes;
        run.sourceBytes = run.measurement->copy.bytes * (c.rates ? 1 : 2);
        run.analysis = analyseCourse(course);
        run.figures = figuresOf(run);
        ASSERT_EQ(run.analysis.phases.size(), 2u);
        const std::int64_t id = std::get<std::int64_t>(history.record(run, {}));
        const StoredRun stored = *history.find(id).value();
        const std::vector<std::string> row = historyRow(stored);
        EXPECT_EQ(row[7], c.listed);
        EXPECT_EQ(row[5] != "-", c.rates) << row[5];
        EXPECT_EQ(row[6] != "-", c.rates) << row[6];
        // Its record, as the details window and the history's JSON say it.
        const ResultTexts texts = lineTexts(storedRecord(stored));
        EXPECT_EQ(texts.time->find(c.outcome == Outcome::Stopped ? "30 Mバイト で中止" : "30 Mバイト で失敗") !=
                      std::string::npos,
                  !c.rates)
            << *texts.time;
    }
    EXPECT_TRUE(history.sameDrives(endKey(onDisk("ssd")), endKey(onDisk("stick")), 30 * mib).value().size() == 1u);
}

TEST(History, TwoProcessesRecordingAtOnceAreBothRecorded) {
    TempDir dir;
    const std::string path = dir / "history.sqlite3";
    opened(path);  // made once, then written from both at once
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        if (child == 0) {
            History mine = opened(path);
            int failed = 0;
            for (int run = 0; run < 40; ++run)
                failed += !std::holds_alternative<std::int64_t>(mine.record(copied(1 << 20, 0.1), {}));
            ::_exit(failed);
        }
    }
    for (const pid_t child : children) {
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(opened(path).last(1000).value().size(), 80u);
}

// Whatever stands at the name, or holds the file, the history says why it cannot be used and
// leaves every byte as it was.
TEST(History, AFileItCannotUseIsSaidAndLeftExactlyAsItWas) {
    TempDir dir;
    const auto database = [&](const std::string& name, const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open((dir / name).c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    writeFile(dir / "garbage", std::string(5000, 'g'));
    writeFile(dir / "truncated", std::string("SQLite format 3") + '\0' + std::string(40, 'x'));
    database("newer", "CREATE TABLE t (x); PRAGMA user_version = 99;");
    database("another program's", "CREATE TABLE notes (text);");
    ASSERT_EQ(::symlink((dir / "garbage").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    writeFile(dir / "someone else's", "");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir / "someone else's").c_str(), kNobody, kNobody), 0);
    }
    struct Case {
        const char* name;
        std::string why;  // a part of the reason given
    } cases[] = {
        {"garbage", "履歴のファイルがデータベースではないか、壊れています"},
        {"truncated", ""},
        {"newer", "新しい版の履歴です (版 99)"},
        {"another program's", "このプログラムの履歴ではありません"},
        {"link", "はリンクです"},
        {"folder", "は通常のファイルではありません"},
        {"someone else's", "は別のユーザーのファイルです"},
    };
    for (const Case& c : cases) {
        if (std::string(c.name) == "someone else's" && ::geteuid() != 0) continue;
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        struct stat before {};
        ::lstat(path.c_str(), &before);
        const std::string bytes = S_ISREG(before.st_mode) ? readFile(path) : "";
        const auto history = History::open(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(history));
        EXPECT_NE(std::get<std::string>(history).find(c.why), std::string::npos) << std::get<std::string>(history);
        if (S_ISREG(before.st_mode)) {
            EXPECT_TRUE(readFile(path) == bytes);
        }
        EXPECT_FALSE(std::filesystem::exists(path + "-wal") || std::filesystem::exists(path + "-journal"));
    }
    EXPECT_EQ(readFile(dir / "garbage"), std::string(5000, 'g'));  // never through the link

    // A zero-length file is an empty history.
    writeFile(dir / "empty", "");
    EXPECT_TRUE(opened(dir / "empty").last(20).value().empty());

    // Nor one that others may write into (its journal would be made there by name).
    ASSERT_EQ(::mkdir((dir / "shared").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
    const auto shared = History::open(dir / "shared/history.sqlite3");
    ASSERT_TRUE(std::holds_alternative<std::string>(shared));
    EXPECT_NE(std::get<std::string>(shared).find("他のユーザーも書き込めるフォルダです"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "shared/history.sqlite3"));

    // A folder its user cannot write: said, and nothing made there.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);  // for nobody to reach it
    ASSERT_EQ(::mkdir((dir / "read-only").c_str(), 0500), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir / "read-only").c_str(), kNobody, kNobody), 0);
    }
    const std::string readOnly = dir / "read-only/history.sqlite3";
    const std::string said = asNobody([&] {
        const auto history = History::open(readOnly);
        return std::holds_alternative<std::string>(history) ? std::get<std::string>(history) : std::string("opened");
    });
    EXPECT_NE(said.find("アクセス権がありません"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(readOnly));
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);

    // A folder of someone else's is not written into.
    if (::geteuid() == 0) {
        ASSERT_EQ(::mkdir((dir / "theirs").c_str(), 0777), 0);
        ASSERT_EQ(::chown((dir / "theirs").c_str(), kNobody, kNobody), 0);
        const auto history = History::open(dir / "theirs/state/history.sqlite3");
        ASSERT_TRUE(std::holds_alternative<std::string>(history));
        EXPECT_NE(std::get<std::string>(history).find("別のユーザーのフォルダです"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / "theirs/state"));
    }
}

// A write that cannot complete (ulimit -f here, a full disk alike) is rolled back: the history
// holds what it held, and takes the next run as usual.
TEST(History, AWriteThatFailsLeavesThePreviousHistoryIntact) {
    TempDir dir;
    const std::string path = dir / "history.sqlite3";
    History history = opened(path);
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(history.record(copied(1 << 20, 0.1), {})));
    const WriteSignalsIgnored writeErrorsInstead;
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    const rlimit small{rlim_t(std::filesystem::file_size(path)), before.rlim_max};
    RunRecord large = copied(1 << 20, 0.1);
    large.notes.push_back({"long", std::string(1 << 20, 'n')});  // more than the limit lets through
    ::setrlimit(RLIMIT_FSIZE, &small);
    const auto failed = history.record(large, {});
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_TRUE(std::holds_alternative<std::string>(failed));
    EXPECT_EQ(history.last(20).value().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(history.record(copied(1 << 20, 0.1), {})));
    EXPECT_EQ(opened(path).last(20).value().size(), 2u);
}

// A writer killed part way through its transaction (SIGKILL, a crash) leaves the history as it
// was, and the next run is kept as usual.
TEST(History, AWriterKilledPartWayLeavesThePreviousHistory) {
    TempDir dir;
    const std::string path = dir / "history.sqlite3";
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(opened(path).record(copied(1 << 20, 0.1), {})));
    const pid_t child = ::fork();
    if (child == 0) {
        History mine = opened(path);  // in WAL mode, as every run opens it
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM runs; INSERT INTO runs SELECT * FROM runs;", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(db, "PRAGMA wal_checkpoint", nullptr, nullptr, nullptr);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    History history = opened(path);
    EXPECT_EQ(history.last(20).value().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(history.record(copied(1 << 20, 0.1), {})));
    EXPECT_EQ(history.last(20).value().size(), 2u);
}

TEST(History, TheCourseIsThinnedAndPackedAtEightBytesAPoint) {
    std::vector<CoursePoint> course;
    for (std::uint64_t point = 0; point <= 4095; ++point) course.push_back({double(point) / 100, point << 20});
    const std::vector<CoursePoint> thinned = thinnedCourse(course);
    ASSERT_EQ(thinned.size(), kStoredPoints);
    EXPECT_EQ(thinned.front(), course.front());
    EXPECT_EQ(thinned.back(), course.back());
    const std::vector<unsigned char> packed = packCourse(thinned);
    EXPECT_EQ(packed.size(), 8 * kStoredPoints);
    const std::vector<CoursePoint> unpacked = unpackCourse(packed).value();
    ASSERT_EQ(unpacked.size(), thinned.size());
    for (std::size_t at = 0; at < thinned.size(); ++at) {
        EXPECT_NEAR(unpacked[at].seconds, thinned[at].seconds, 1e-5 * (1 + thinned[at].seconds));
        EXPECT_NEAR(double(unpacked[at].bytes), double(thinned[at].bytes), 1e-6 * double(thinned[at].bytes) + 1);
    }
    EXPECT_EQ(thinnedCourse({{0, 0}, {1, 5}}), (std::vector<CoursePoint>{{0, 0}, {1, 5}}));
}

// Many small files go slower than one file of their bytes: a folder's copy is compared only with
// folders on the same drives within ×2 of its size and of its file count, never with a file of
// the same bytes, and a file's only with files. Through the history a front end keeps, on a real
// file reopened for each run.
TEST(RunHistory, AFoldersRunIsComparedOnlyWithFoldersOfLikeSizeAndCount) {
    const std::uint64_t mib = 1 << 20;
    const auto tree = [](std::uint64_t files, std::uint64_t bytes, double seconds, const std::string& to = "stick") {
        RunRecord run = copied(bytes, seconds, "ssd", to);
        run.sourceTree = TreeCounts{.files = files, .folders = 1, .bytes = bytes};
        run.measurement->copy.tree = run.sourceTree;
        run.figures = figuresOf(run);
        return run;
    };
    TempDir dir;
    const std::string path = dir / "history.sqlite3";
    const auto kept = [&](const RunRecord& run) {
        RunHistory history(path, "host", "1");
        const Kept done = history.keep(run, "a", "b");
        EXPECT_FALSE(done.error) << *done.error;
        return done.id.value_or(0);
    };
    const std::int64_t file = kept(copied(100 * mib, 1));
    const std::int64_t like = kept(tree(1000, 100 * mib, 4));
    kept(tree(4000, 100 * mib, 8));                 // four times the files
    kept(tree(1000, 300 * mib, 8));                 // three times the bytes
    kept(tree(1000, 100 * mib, 8, "other stick"));  // other drives
    const auto comparedWith = [&](const RunRecord& run) {
        RunHistory history(path, "host", "1");
        return history.compareWithEarlier(run);
    };
    const std::optional<Comparison> ofTree = comparedWith(tree(1500, 120 * mib, 4));
    ASSERT_TRUE(ofTree);
    EXPECT_EQ(ofTree->runs, 1u);
    EXPECT_EQ(ofTree->previous->id, like);
    EXPECT_EQ(ofTree->previousBitsPerSecond, *tree(1000, 100 * mib, 4).figures.shownBitsPerSecond);
    const std::optional<Comparison> ofFile = comparedWith(copied(100 * mib, 1));
    ASSERT_TRUE(ofFile);
    EXPECT_EQ(ofFile->runs, 1u);
    EXPECT_EQ(ofFile->previous->id, file);
    // A tree with no like one before it is compared with nothing, not with the file of its bytes.
    EXPECT_FALSE(comparedWith(tree(20, 100 * mib, 1)));
}

// Whatever the history's file does, no front end is reached by it: a damaged index fails the
// comparison's read and the write inside RunHistory, which says it once for every run after.
TEST(RunHistory, ADamagedFileIsAnErrorSaidOnceNeverAThrow) {
    TempDir dir;
    const std::string path = dir / "history.sqlite3";
    {
        RunHistory history(path, "host", "1");
        for (int run = 0; run < 2; ++run) ASSERT_TRUE(history.keep(copied(1 << 20, 0.1), "a", "b").id);
    }
    damageIndexPage(path);
    RunHistory history(path, "host", "1");
    std::optional<Comparison> comparison;
    EXPECT_NO_THROW(comparison = history.compareWithEarlier(copied(1 << 20, 0.1)));
    EXPECT_FALSE(comparison);
    for (const bool first : {true, false}) {
        Kept kept;
        EXPECT_NO_THROW(kept = history.keep(copied(1 << 20, 0.1), "a", "b"));
        EXPECT_TRUE(kept.looked);
        EXPECT_FALSE(kept.id);
        ASSERT_TRUE(kept.error);
        EXPECT_EQ(kept.sayError, first);
        EXPECT_EQ(historyNote(kept).rfind(messages::kHistoryFailed, 0), 0u) << historyNote(kept);
    }
}

// Every call of the history gives back its failure as a value: on a file whose index is damaged,
// each one that reaches the index says SQLite's words for it, and none throws.
TEST(History, EveryCallOnADamagedFileGivesBackItsErrorAndNeverThrows) {
    TempDir dir;
    const std::string path = dir / "history.sqlite3";
    {
        History history = opened(path);
        for (int run = 0; run < 3; ++run) ASSERT_TRUE(history.record(copied(1 << 20, 0.1), {}));
    }
    damageIndexPage(path);
    History history = opened(path);
    const RunRecord run = copied(1 << 20, 0.1);
    const struct Call {
        const char* name;
        std::function<std::string()> error;  // what the call gave back as its failure
    } calls[] = {
        {"record", [&] { return history.record(run, {}).error(); }},
        {"sameDrives",
         [&] {
             return history.sameDrives(endKey(run.sourceDrive), endKey(run.destinationDrive), run.bytes()).error();
         }},
        {"forget", [&] { return history.forget({1}).error(); }},
        {"forgetAll", [&] { return history.forgetAll().error(); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        std::string error;
        EXPECT_NO_THROW(error = call.error());
        EXPECT_NE(error, "");
    }
    // What reads the table alone still answers.
    EXPECT_TRUE(history.last(20));
    EXPECT_TRUE(history.find(2));
}

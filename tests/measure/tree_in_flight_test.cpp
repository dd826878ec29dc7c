// How many of a folder's files are in flight at once, through the whole run on real files: asked
// for one at a time, or for a spinning disk, the copy and each side alone never have two files
// moving at once, and its record, its line and its JSON say which way it was measured; otherwise
// several move together. A file's run is the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "measure/history/history.h"
#include "measure/report/record_json.h"
#include "measure/report/record_lines.h"
#include "measure/run/after_copy.h"
#include "measure/run/transfer_run.h"
#include "measure/system/posix_file_system.h"
#include "measure/system/steady_clock.h"
#include "measure/text/messages.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"

using namespace measure;
using testsupport::TempDir;

namespace {

// The copy's calls, each file's data held a moment in its sendfile: the most files moving at once.
class CountedCalls : public CopyCalls {
public:
    ssize_t sendfile(int out, int in, std::size_t count) override {
        const unsigned now = ++moving_;
        unsigned most = most_.load();
        while (now > most && !most_.compare_exchange_weak(most, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const ssize_t sent = CopyCalls::sendfile(out, in, count);
        --moving_;
        return sent;
    }
    unsigned most() const { return most_; }

private:
    std::atomic<unsigned> moving_{0}, most_{0};
};

// The real files, with the drive behind both ends made up, the folder's copy made and its
// reading alone done through counted calls, and what its writing alone was asked.
class CountedFiles : public PosixFileSystem {
public:
    explicit CountedFiles(std::optional<bool> spins) : spins_(spins) {}
    DriveEnd lookUpDrive(int) override {
        return {.kind = EndKind::Disks, .disks = {{.name = "sda", .bus = Bus::Ata, .rotational = spins_}}};
    }
    CopyResult copyTree(const Source& top, const Destination& destination, const CopyControl& control,
                        const TreeOptions& options) override {
        TreeOptions counted = options;
        counted.calls = &calls;
        return PosixFileSystem::copyTree(top, destination, control, counted);
    }
    CopyResult readTreeAlone(const Source& top, const CopyControl& control, const TreeOptions& options) override {
        TreeOptions counted = options;
        counted.calls = &readCalls;
        return PosixFileSystem::readTreeAlone(top, control, counted);
    }
    CopyResult writeTreeAlone(const Source& top, const Destination& destination, IncompressibleData& data,
                              const CopyControl& control, const TreeOptions& options) override {
        writtenWith = options;
        return PosixFileSystem::writeTreeAlone(top, destination, data, control, options);
    }
    CountedCalls calls, readCalls;
    std::optional<TreeOptions> writtenWith;

private:
    std::optional<bool> spins_;
};

// With each side alone before the copy, a second for each step.
RunRecord runOf(const std::string& source, const std::string& destination, FileSystem& files, bool oneAtATime) {
    const RunChoices choices{.eachSideAlone = true, .oneAtATime = oneAtATime};
    Preparation prepared = prepareTransfer({source, destination}, files, {}, false, choices);
    if (!prepared.request) throw std::runtime_error("the run did not reach its copy");
    testsupport::ScriptedClock clock;
    for (const double second : {0, 1, 1, 2, 2, 3}) clock.readings.push_back(45000.5 + second * clock.kSecond);
    MeasureRunner here;
    return performTransfer(files, clock, *prepared.request, choices, here);
}

}  // namespace

TEST(TreeInFlight, OneAtATimeMovesOneFileAtOnceAndSaysWhy) {
    struct Case {
        const char* name;
        bool asked;
        std::optional<bool> spins;
        unsigned inFlight;
        FilesInFlight::Why why;
        std::string line;
        const char* reason;
    } cases[] = {
        {"default", false, false, kDefaultInFlight, FilesInFlight::Why::Default, "8 ファイルを同時にコピーしました",
         "default"},
        {"asked", true, false, 1, FilesInFlight::Why::Asked, messages::kOneAtATimeAsked, "asked"},
        {"spinning", false, true, 1, FilesInFlight::Why::Rotational, messages::kOneAtATimeRotational, "rotational"},
        {"asked on a spinning disk", true, true, 1, FilesInFlight::Why::Asked, messages::kOneAtATimeAsked, "asked"},
    };
    TempDir dir;
    std::filesystem::create_directories(dir / "tree/sub");
    for (int file = 0; file < 32; ++file)
        testsupport::writeFile(dir / ("tree/" + std::string(file % 2 ? "sub/" : "") + std::to_string(file)),
                               testsupport::patternBytes(4096 + std::size_t(file)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountedFiles files(c.spins);
        const std::string copy = dir / (std::string("copy ") + c.name);
        const RunRecord record = runOf(dir / "tree", copy, files, c.asked);
        ASSERT_EQ(record.outcome, Outcome::Copied);
        EXPECT_EQ(record.tree()->files, 32u);
        // The copy, and each side alone beside it.
        ASSERT_TRUE(record.sides);
        ASSERT_TRUE(files.writtenWith);
        EXPECT_EQ(filesInFlight(*files.writtenWith), c.inFlight);
        for (const CountedCalls* calls : {&files.calls, &files.readCalls}) {
            if (c.inFlight == 1)
                EXPECT_EQ(calls->most(), 1u);
            else
                EXPECT_GT(calls->most(), 1u);
        }
        ASSERT_TRUE(record.filesInFlight);
        EXPECT_EQ(*record.filesInFlight, (FilesInFlight{.count = c.inFlight, .why = c.why}));
        const std::vector<std::string> lines = resultLines(record);
        // Right after the folder's files per second.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_TRUE(lines[lines.size() - 2].starts_with(messages::kFilesCaption)) << lines[lines.size() - 2];
        const auto json = recordJson(record);
        EXPECT_EQ(json["copy"]["files_in_flight"], c.inFlight);
        EXPECT_EQ(json["copy"]["files_in_flight_reason"], c.reason);
    }
}

TEST(TreeInFlight, AFilesRunIsTheSameOneAtATime) {
    TempDir dir;
    testsupport::writeFile(dir / "one.bin", testsupport::patternBytes(65536));
    CountedFiles files(false);
    const RunRecord record = runOf(dir / "one.bin", dir / "copy.bin", files, true);
    ASSERT_EQ(record.outcome, Outcome::Copied);
    EXPECT_FALSE(record.filesInFlight);
    EXPECT_FALSE(record.inFlight());
    EXPECT_FALSE(inFlightLine(record));
    const auto json = recordJson(record);
    EXPECT_TRUE(json["copy"]["files_in_flight"].is_null());
    EXPECT_TRUE(json["copy"]["files_in_flight_reason"].is_null());
}

// Each side measured after the copy (the details window's 「読み書きを個別に測る」), from the run
// just made or from its entry in the history, goes one file at a time as the copy went.
TEST(TreeInFlight, EachSideAfterTheCopyGoesAsTheCopyWent) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tree");
    for (int file = 0; file < 16; ++file)
        testsupport::writeFile(dir / ("tree/" + std::to_string(file)), testsupport::patternBytes(8192));
    CountedFiles files(false);
    const std::string copy = dir / "copy";
    RunRecord record = runOf(dir / "tree", copy, files, true);
    ASSERT_EQ(record.outcome, Outcome::Copied);
    const std::optional<KeptCopy> kept = keptCopyOf(record, {dir / "tree", copy});
    ASSERT_TRUE(kept);
    Result<History> history = History::open(dir / "history.sqlite3");
    ASSERT_TRUE(history);
    record.figures = figuresOf(record);
    const Result<std::int64_t> id = history->record(record, {.sourcePath = dir / "tree", .destinationPath = copy});
    ASSERT_TRUE(id);
    const std::optional<KeptCopy> stored = keptCopyOf(**history->find(*id));
    ASSERT_TRUE(stored);
    for (const KeptCopy& again : {*kept, *stored}) {
        EXPECT_EQ(again.filesInFlight, (FilesInFlight{.count = 1, .why = FilesInFlight::Why::Asked}));
        CountedFiles after(false);
        const KeptCopyEnds ends = openKeptCopy(again, after, record.ends);
        ASSERT_EQ(ends.state, KeptCopyState::There);
        SteadyClock steady;
        MeasureRunner here;
        const RunRecord measured = measureSidesAfterCopy(after, steady, again, ends.ends, here);
        ASSERT_TRUE(measured.sides);
        EXPECT_EQ(measured.sides->reading.copy.bytes, 16u * 8192);
        EXPECT_EQ(after.readCalls.most(), 1u);
        ASSERT_TRUE(after.writtenWith);
        EXPECT_EQ(filesInFlight(*after.writtenWith), 1u);
    }
}

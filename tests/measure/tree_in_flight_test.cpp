// How many of a folder's files are in flight at once, through the whole run on real files: asked
// for one at a time, or for a spinning disk, the copy never has two files moving at once, and its
// record, its line and its JSON say which way it was measured; otherwise several move together.
// A file's run is the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "measure/report/record_json.h"
#include "measure/report/record_lines.h"
#include "measure/run/transfer_run.h"
#include "measure/system/posix_file_system.h"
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

// The real files, with the drive behind both ends made up, and the folder's copy made through
// the counted calls.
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
    CountedCalls calls;

private:
    std::optional<bool> spins_;
};

RunRecord runOf(const std::string& source, const std::string& destination, FileSystem& files, bool oneAtATime) {
    Preparation prepared = prepareTransfer({source, destination}, files, {}, true, {.oneAtATime = oneAtATime});
    if (!prepared.request) throw std::runtime_error("the run did not reach its copy");
    testsupport::ScriptedClock clock;
    clock.span(1);
    MeasureRunner here;
    return performTransfer(files, clock, *prepared.request, {}, here);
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
        if (c.inFlight == 1) EXPECT_EQ(files.calls.most(), 1u);
        else EXPECT_GT(files.calls.most(), 1u);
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

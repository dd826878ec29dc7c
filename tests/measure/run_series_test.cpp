#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measure/run/run_series.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"

using namespace measure;
using namespace testsupport;
using Heard = std::vector<std::string>;

namespace {

// The device and inode at `path`, without following a link; none where nothing is there.
std::optional<std::pair<dev_t, ino_t>> fileAt(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return std::pair{status.st_dev, status.st_ino};
}

std::pair<dev_t, ino_t> copyOf(const RunRecord& run) {
    return {dev_t(run.measurement->copy.device), ino_t(run.measurement->copy.inode)};
}

// A front end as a test scripts it: every step here and now, what it hears written down, and
// a hook at each point where another program could strike.
struct ScriptedFront : SeriesFrontEnd, MeasureRunner {
    Heard heard;
    std::vector<RunRecord> handed;  // each record as a run or its check ended
    std::function<void(unsigned)> beforeRun;
    std::function<void(unsigned)> afterCopy;   // once the run's measurement ended
    std::function<void(unsigned)> afterCheck;  // once its check ended, before the series goes on
    unsigned stopAfter = 0;                    // the runner takes a stop once this run is checked
    unsigned stopCheckOf = 0;                  // a stop comes during this run's check
    bool stopWhileAsking = false;              // a stop cuts the question short, once it is asked
    bool askingStopped = false;
    unsigned number = 0, checked = 0;

    Answer askOverwrite(const std::string&) override {
        heard.push_back("asked");
        askingStopped = stopWhileAsking;
        return Answer::No;
    }
    RunRecord perform(const MeasureTask::Job& job, std::uint64_t) override { return job(*this); }
    Measurement run(const Step& measure, RunStep step) override {
        CopyControl control;
        std::stop_source stop;
        if (step == RunStep::Verify && number == stopCheckOf) stop.request_stop();
        control.stop = stop.get_token();
        return measure(control);
    }
    bool stopTaken() const override { return stopAfter != 0 && checked >= stopAfter; }
    bool stoppedWhileAsking() const override { return askingStopped; }

    bool runStarts(unsigned n) override {
        number = n;
        heard.push_back("run " + std::to_string(n));
        if (beforeRun) beforeRun(n);
        return true;
    }
    void runEnded(unsigned n, const RunRecord& run, const Series&) override {
        heard.push_back("ended " + std::to_string(n));
        handed.push_back(run);
        if (afterCopy) afterCopy(n);
    }
    void checkEnded(unsigned n, const RunRecord&, const Series&) override {
        heard.push_back("checked " + std::to_string(n));
        checked = n;
        if (afterCheck) afterCheck(n);
    }
};

// One series of three runs of a real file into a real folder.
struct Scene {
    TempDir dir;
    std::string source = dir / "source.bin", destination = dir / "copy.bin";
    FaultFiles files;
    ScriptedClock clock;
    ScriptedFront front;
    SeriesRequest request{.paths = {source, destination}, .runs = 3};

    Scene() {
        writeFile(source, patternBytes(1 << 20));
        files.drives = [](int) { return DriveEnd{}; };
        for (int run = 0; run < 3; ++run)
            clock.readings.insert(clock.readings.end(), {45000.5 + run, 45000.5 + run + 0.5 * ScriptedClock::kSecond});
    }
    Series run() { return runSeries(request, files, clock, front); }
};

}  // namespace

// Each run's record is handed on as it ends, in order, and is the one the series returns; the
// copy of each run but the last is taken away before the next starts, the last one's stays.
TEST(RunSeries, HandsOnEachRunAndFreesTheNameBetweenThem) {
    Scene s;
    ScriptedFront& front = s.front;
    const std::string& destination = s.destination;
    std::vector<bool> nameFree;
    front.beforeRun = [&](unsigned) { nameFree.push_back(!fileAt(destination)); };
    const Series series = s.run();

    EXPECT_EQ(series.outcome, Outcome::Copied);
    EXPECT_EQ(front.heard, (Heard{"run 1", "ended 1", "checked 1", "run 2", "ended 2", "checked 2", "run 3", "ended 3",
                                  "checked 3"}));
    ASSERT_EQ(series.runs.size(), 3u);
    ASSERT_EQ(front.handed.size(), 3u);
    for (std::size_t at = 0; at < 3; ++at) {
        EXPECT_EQ(front.handed[at].outcome, Outcome::Copied);
        EXPECT_EQ(copyOf(front.handed[at]), copyOf(series.runs[at])) << "run " << at + 1;
    }
    EXPECT_EQ(nameFree, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(fileAt(destination), copyOf(series.runs.back()));
    EXPECT_TRUE(readFile(destination) == readFile(s.source));
    ASSERT_TRUE(series.last);
    EXPECT_EQ(copyOf(*series.last), copyOf(series.runs.back()));
}

// How a series of three ends early: the runs it kept, what the front end heard, and whether the
// copy of the run it ended with still stands at the name.
TEST(RunSeries, EndsWhereARunOrItsCheckSaysSo) {
    struct Case {
        const char* name;
        bool verify;
        std::function<void(Scene&)> arrange;
        Outcome outcome;
        std::size_t runs;
        Heard heard;
        bool copyStays;
    };
    const Heard twoRuns{"run 1", "ended 1", "checked 1", "run 2", "ended 2", "checked 2"};
    const Case cases[] = {
        {"a failed copy",
         false,
         [](Scene& s) { s.front.beforeRun = [&s](unsigned n) { s.files.failCopy = n == 2; }; },
         Outcome::CopyFailed,
         1,
         {"run 1", "ended 1", "checked 1", "run 2", "ended 2"},
         false},
        {"a copy that differs when read back", true,
         [](Scene& s) {
             s.front.afterCopy = [&s](unsigned n) {
                 if (n != 2) return;
                 const int fd = ::open(s.destination.c_str(), O_WRONLY);  // in place: the same file
                 ASSERT_EQ(::pwrite(fd, "X", 1, 100), 1);
                 ::close(fd);
             };
         },
         Outcome::Mismatch, 2, twoRuns, true},
        {"a stop during the check", true, [](Scene& s) { s.front.stopCheckOf = 2; }, Outcome::Copied, 2, twoRuns, true},
        {"a stop after run 2 of 3", false, [](Scene& s) { s.front.stopAfter = 2; }, Outcome::Stopped, 2, twoRuns,
         false},
        {"a stop after the last run",
         false,
         [](Scene& s) { s.front.stopAfter = 3; },
         Outcome::Copied,
         3,
         {"run 1", "ended 1", "checked 1", "run 2", "ended 2", "checked 2", "run 3", "ended 3", "checked 3"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.request.verify = c.verify;
        c.arrange(s);
        const Series series = s.run();
        EXPECT_EQ(series.outcome, c.outcome);
        EXPECT_EQ(series.runs.size(), c.runs);
        EXPECT_EQ(s.front.heard, c.heard);
        EXPECT_EQ(series.verifyStopped, c.verify && c.outcome == Outcome::Copied);
        ASSERT_FALSE(series.runs.empty());
        const auto stands = fileAt(s.destination);
        EXPECT_EQ(stands.has_value(), c.copyStays);
        if (c.copyStays) {
            EXPECT_EQ(stands, copyOf(series.runs.back()));
        }
    }
}

// Between two runs only the copy just made is taken away: a file another program put at the
// name meanwhile is asked about, and stays when the answer is no; a stop that cut the question
// short ends the series as stopped.
TEST(RunSeries, LeavesAFilePutAtTheNameBetweenRuns) {
    for (const bool cutShort : {false, true}) {
        SCOPED_TRACE(cutShort ? "stopped while asking" : "declined");
        Scene s;
        s.front.stopWhileAsking = cutShort;
        s.front.afterCheck = [&s](unsigned n) {
            if (n != 1) return;
            ASSERT_EQ(std::rename(s.destination.c_str(), (s.dir / "moved.bin").c_str()), 0);
            writeFile(s.destination, "another program's file");
        };
        const Series series = s.run();
        EXPECT_EQ(series.outcome, cutShort ? Outcome::Stopped : Outcome::Declined);
        EXPECT_EQ(s.front.heard, (Heard{"run 1", "ended 1", "checked 1", "run 2", "asked", "ended 2"}));
        EXPECT_EQ(series.runs.size(), 1u);
        EXPECT_TRUE(readFile(s.destination) == "another program's file");
        EXPECT_EQ(fileAt(s.dir / "moved.bin"), copyOf(series.runs.front()));
    }
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "measure/course/phases.h"
#include "measure/course/course_recorder.h"
#include "synthetic_course.h"

using measure::CoursePoint;
using measure::CourseRecorder;
using namespace std::chrono_literals;

namespace {

// The course's own times, on the steady clock's scale but never read from it.
const CourseRecorder::Clock::time_point kStart = CourseRecorder::Clock::time_point{} + 1000h;

CourseRecorder::Clock::time_point at(double seconds) {
    return kStart + std::chrono::duration_cast<CourseRecorder::Clock::duration>(std::chrono::duration<double>(seconds));
}

void recordAll(CourseRecorder& recorder, const std::vector<CoursePoint>& reports, double lateBy = 0) {
    for (const CoursePoint& r : reports) recorder.record(r.bytes, reports.back().bytes, at(lateBy + r.seconds));
}

// A course of `count` reports, 50 to 250 ms apart, at 100 MB/s and then at 50 from 30 % of its time on.
std::vector<CoursePoint> longCourse(std::size_t count) {
    std::vector<CoursePoint> reports;
    testsupport::Noise noise(7);
    double t = 0, bytes = 0;
    const double cliff = 0.15 * 0.3 * double(count);
    for (std::size_t i = 0; i < count; ++i) {
        reports.push_back({t, std::uint64_t(bytes)});
        const double gap = 0.05 + 0.2 * noise.next();
        bytes += gap * (t < cliff ? 100e6 : 50e6);
        t += gap;
    }
    return reports;
}

// The reports' times are kept to the steady clock's nanoseconds.
bool sameTime(double a, double b) { return std::abs(a - b) < 1e-6; }

}  // namespace

TEST(Trace, SecondsCountFromTheFirstReport) {
    CourseRecorder recorder;
    EXPECT_FALSE(recorder.snapshot(at(1)).started);
    EXPECT_TRUE(recorder.course().empty());

    // The source's cache drop took the first 5 s; the copy reports 0 as its data starts.
    recorder.record(0, 1000, at(5));
    recorder.record(400, 1000, at(7));
    const auto s = recorder.snapshot(at(9));
    EXPECT_TRUE(s.started);
    EXPECT_DOUBLE_EQ(s.seconds, 4);
    EXPECT_DOUBLE_EQ(s.doneSeconds, 2);
    EXPECT_EQ(s.done, 400u);
    EXPECT_EQ(s.total, 1000u);
    // What was on the drive when it was known to be there, not against the time now.
    EXPECT_DOUBLE_EQ(s.liveBitsPerSecond(), 1600);
    EXPECT_EQ(recorder.course(), (std::vector<CoursePoint>{{0, 0}, {2, 400}}));
}

TEST(Trace, NoRateBeforeAnyTimeHasPassed) {
    CourseRecorder recorder;
    recorder.record(0, 1000, at(0));
    EXPECT_EQ(recorder.snapshot(at(0)).liveBitsPerSecond(), 0);
    recorder.record(100, 1000, at(0));  // within the clock's resolution
    EXPECT_EQ(recorder.snapshot(at(1)).liveBitsPerSecond(), 0);
}

TEST(Trace, TimesNeverGoBack) {
    CourseRecorder recorder;
    recorder.record(0, 100, at(1));
    recorder.record(50, 100, at(3));
    recorder.record(60, 100, at(2));  // read before the report above, recorded after it
    EXPECT_EQ(recorder.course(), (std::vector<CoursePoint>{{0, 0}, {2, 50}, {2, 60}}));
    // A `now` read before the latest report still counts at least to it.
    EXPECT_DOUBLE_EQ(recorder.snapshot(at(2)).seconds, 2);
}

TEST(Trace, ResetStartsAFreshRun) {
    CourseRecorder recorder;
    recordAll(recorder, longCourse(5000));
    recorder.reset();
    EXPECT_FALSE(recorder.snapshot(at(100)).started);
    EXPECT_TRUE(recorder.course().empty());
    // The new run has its own origin and keeps every point again.
    const auto reports = longCourse(10);
    recordAll(recorder, reports, 50);
    const auto course = recorder.course();
    ASSERT_EQ(course.size(), reports.size());
    for (std::size_t i = 0; i < course.size(); ++i) EXPECT_TRUE(sameTime(course[i].seconds, reports[i].seconds)) << i;
}

TEST(Trace, SinkRecordsWhatTheCopyReports) {
    CourseRecorder recorder;
    const auto progress = recorder.sink();
    progress(0, 300);
    progress(200, 300);
    const auto s = recorder.snapshot(CourseRecorder::Clock::time_point{});
    EXPECT_TRUE(s.started);
    EXPECT_EQ(s.done, 200u);
    EXPECT_EQ(s.total, 300u);
    ASSERT_EQ(recorder.course().size(), 2u);
}

// However many reports come, the course stays bounded, keeps its first and latest points exact,
// and keeps the others evenly spaced among the reports.
TEST(Trace, CourseStaysBoundedAndEven) {
    for (const std::size_t count : {1u, 2u, 4095u, 4096u, 4097u, 8191u, 8192u, 8193u, 100000u}) {
        SCOPED_TRACE(count);
        const auto reports = longCourse(count);
        CourseRecorder recorder;
        recordAll(recorder, reports);
        const auto course = recorder.course();

        ASSERT_LE(course.size(), CourseRecorder::kMaxPoints);
        ASSERT_GE(course.size(), std::min<std::size_t>(count, CourseRecorder::kMaxPoints / 2));
        EXPECT_TRUE(sameTime(course.front().seconds, 0));
        EXPECT_EQ(course.front().bytes, reports.front().bytes);
        EXPECT_TRUE(sameTime(course.back().seconds, reports.back().seconds));
        EXPECT_EQ(course.back().bytes, reports.back().bytes);

        // Every point is a report; find which, by its time (the reports' times all differ).
        std::map<double, std::size_t> number;
        for (std::size_t i = 0; i < reports.size(); ++i) number[reports[i].seconds] = i;
        std::vector<std::size_t> numbers;
        for (std::size_t i = 0; i < course.size(); ++i) {
            if (i > 0) {
                EXPECT_GT(course[i].seconds, course[i - 1].seconds) << i;
                EXPECT_GE(course[i].bytes, course[i - 1].bytes) << i;
            }
            auto it = number.lower_bound(course[i].seconds - 1e-6);
            ASSERT_TRUE(it != number.end() && sameTime(it->first, course[i].seconds)) << i;
            EXPECT_EQ(course[i].bytes, reports[it->second].bytes) << i;
            numbers.push_back(it->second);
        }
        // One spacing throughout; only the step to the latest report may be shorter.
        for (std::size_t i = 2; i + 1 < numbers.size(); ++i)
            EXPECT_EQ(numbers[i] - numbers[i - 1], numbers[1] - numbers[0]) << i;
        if (numbers.size() > 2) {
            EXPECT_LE(numbers.back() - numbers[numbers.size() - 2], numbers[1] - numbers[0]);
        }
    }
}

// The thinned course says what the whole one says: the fit weighs time, not points.
TEST(Trace, ThinnedCourseAnalysesLikeTheWhole) {
    const auto reports = longCourse(100000);
    CourseRecorder recorder;
    recordAll(recorder, reports);
    const auto whole = measure::analyseCourse(reports);
    const auto thinned = measure::analyseCourse(recorder.course());

    ASSERT_EQ(whole.phases.size(), 2u);
    ASSERT_EQ(thinned.phases.size(), 2u);
    const double seconds = reports.back().seconds;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(thinned.phases[i].toSeconds, whole.phases[i].toSeconds, 0.001 * seconds) << i;
        EXPECT_NEAR(thinned.phases[i].bitsPerSecond, whole.phases[i].bitsPerSecond,
                    0.001 * whole.phases[i].bitsPerSecond)
            << i;
    }
    EXPECT_NEAR(thinned.slowest.bitsPerSecond, whole.slowest.bitsPerSecond, 0.01 * whole.slowest.bitsPerSecond);
    EXPECT_NEAR(thinned.fastest.bitsPerSecond, whole.fastest.bitsPerSecond, 0.01 * whole.fastest.bitsPerSecond);
}

// A front end reads while the copy's helper thread records. Each snapshot is of one report:
// its bytes and its time belong together. Built with -fsanitize=thread, this shows any race.
TEST(Trace, ReadsFromAnotherThreadWhileRecording) {
    constexpr std::uint64_t kReports = 20000, kTotal = kReports * 1000;
    CourseRecorder recorder;
    std::atomic<bool> finished{false};
    std::jthread copy([&] {  // joined also when an assertion below returns early
        for (std::uint64_t i = 0; i < kReports; ++i)
            recorder.record(i * 1000, kTotal, kStart + std::chrono::milliseconds(i));
        finished = true;
    });

    CourseRecorder::Snapshot last;
    bool more = true;
    for (unsigned reads = 0; more; ++reads) {
        more = !finished;
        const auto s = recorder.snapshot(kStart + std::chrono::milliseconds(kReports));
        if (!s.started) continue;
        ASSERT_EQ(s.total, kTotal);
        ASSERT_EQ(std::llround(s.doneSeconds * 1000), std::int64_t(s.done / 1000));
        ASSERT_GE(s.done, last.done);
        last = s;
        if (reads % 8 != 0) continue;  // a course is a larger copy, taken less often as a window would
        const auto course = recorder.course();
        ASSERT_FALSE(course.empty());
        ASSERT_LE(course.size(), CourseRecorder::kMaxPoints);
        ASSERT_GE(course.back().bytes, s.done);
        ASSERT_EQ(std::llround(course.back().seconds * 1000), std::int64_t(course.back().bytes / 1000));
    }
    copy.join();
    EXPECT_EQ(last.done, (kReports - 1) * 1000);
}

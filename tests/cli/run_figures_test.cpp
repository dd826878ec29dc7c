// One run read everywhere it is said: its lines, its JSON and its metrics give the figures worked
// out once when it ended; and of repeated runs, the lines, the JSON, the metrics and the history's
// comparison name the same median run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/json_report.h"
#include "cli/result_lines.h"
#include "measure/course/phases.h"
#include "measure/history/comparison.h"
#include "measure/report/record_json.h"
#include "measure/report/record_lines.h"
#include "measure/report/record_metrics.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace {

using measure::RunRecord;

// A copy of `bytes` whose clock read `shownSeconds` in whole milliseconds and `elapsed` at its
// full resolution, with `course` (none: too short for phases).
RunRecord copied(std::uint64_t bytes, double shownSeconds, std::chrono::nanoseconds elapsed,
                 std::vector<measure::CoursePoint> course = {}) {
    RunRecord run{.sourceBytes = bytes};
    run.measurement = measure::Measurement{.seconds = shownSeconds, .elapsed = elapsed, .course = std::move(course)};
    run.measurement->copy.copied = true;
    run.measurement->copy.bytes = bytes;
    run.analysis = measure::analyseCourse(run.measurement->course);
    run.figures = measure::figuresOf(run);
    return run;
}

// The value of the gauge `name` without labels; NaN where there is none.
double gauge(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + ' ', 0) == 0) return std::stod(line.substr(name.size() + 1));
    return std::nan("");
}

std::string rateLine(const RunRecord& run) {
    for (const std::string& line : measure::runLines(run))
        if (line.rfind(measure::messages::kRateCaption, 0) == 0) return line;
    return {};
}

}  // namespace

TEST(RunFigures, TheLinesTheJsonAndTheMetricsGiveOneRunsFigures) {
    using std::chrono::nanoseconds;
    // A course of `seconds` at an even pace up to `bytes`, for a copy that took longer.
    const auto even = [](std::uint64_t bytes, double seconds) {
        std::vector<measure::CoursePoint> course;
        for (int point = 0; point <= 100; ++point)
            course.push_back({seconds * point / 100, bytes * std::uint64_t(point) / 100});
        return course;
    };
    struct Case {
        const char* what;
        RunRecord run;
        std::size_t phases;
    };
    const Case cases[] = {
        {"64 MiB, its clock between two milliseconds: 7.16 Gbps shown, 7.2 at full resolution",
         copied(64 << 20, 0.075, nanoseconds(74'612'345)), 0},
        {"one phase, its course done before the clock stopped",
         copied(1'000'000'000, 3.2, nanoseconds(3'200'400'000), even(1'000'000'000, 3.0)), 1},
        {"a slow start and a fast end",
         copied(1'000'000'000, 6.5, nanoseconds(6'500'123'456),
                [] {
                    std::vector<measure::CoursePoint> course;
                    for (int s = 0; s <= 6; ++s)
                        course.push_back({double(s), std::uint64_t(s <= 3 ? s * 50e6 : 150e6 + (s - 3) * 283e6)});
                    return course;
                }()),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunRecord& run = c.run;
        ASSERT_EQ(run.analysis.phases.size(), c.phases);
        const double bytes = double(run.measurement->copy.bytes);
        const double shown = bytes * 8 / run.measurement->seconds;
        const double full = bytes * 8 / std::chrono::duration<double>(run.measurement->elapsed).count();

        // The lines give the shown rate; the JSON says it beside the full resolution.
        EXPECT_EQ(rateLine(run),
                  std::string(measure::messages::kRateCaption) + ' ' + measure::rateWithBytesText(shown));
        const nlohmann::ordered_json json = measure::recordJson(run);
        EXPECT_EQ(json["rate_text"], measure::rateText(shown));
        EXPECT_EQ(json["shown_seconds"], run.measurement->seconds);
        EXPECT_DOUBLE_EQ(double(json["shown_bits_per_second"]), shown);
        EXPECT_DOUBLE_EQ(double(json["bits_per_second"]), full);

        // The metrics are the JSON's full resolution over 8; the sustained rate of a copy
        // without two phases is its rate, to the last digit.
        const std::string metrics = measure::metricsText({.figures = &run, .success = true}, {});
        EXPECT_EQ(gauge(metrics, "transfer_speed_bytes_per_second"), double(json["bits_per_second"]) / 8);
        EXPECT_EQ(gauge(metrics, "transfer_speed_duration_seconds"), double(json["seconds"]));
        const double sustained = gauge(metrics, "transfer_speed_sustained_bytes_per_second");
        if (c.phases < 2)
            EXPECT_EQ(sustained, gauge(metrics, "transfer_speed_bytes_per_second"));
        else
            EXPECT_EQ(sustained, double(json["phases"][1]["bits_per_second"]) / 8);
    }
}

// Of an even count the median is the slower of the middle two; of two equal rates, the earlier
// run; and every reader names that one run.
TEST(RunFigures, OneMedianRunForTheLinesTheJsonTheMetricsAndTheComparison) {
    using std::chrono::nanoseconds;
    struct Case {
        const char* what;
        std::vector<RunRecord> runs;
        std::size_t median;
    };
    const auto at = [](double seconds, nanoseconds elapsed) { return copied(100'000'000, seconds, elapsed); };
    const Case cases[] = {
        {"one", {at(1.5, nanoseconds(1'500'200'000))}, 0},
        {"three",
         {at(1, nanoseconds(1'000'300'000)), at(4, nanoseconds(4'000'300'000)), at(2, nanoseconds(2'000'300'000))},
         2},
        {"four",
         {at(1, nanoseconds(1'000'300'000)), at(4, nanoseconds(4'000'300'000)), at(2, nanoseconds(2'000'300'000)),
          at(3, nanoseconds(3'000'300'000))},
         3},
        {"two, the slower", {at(0.8, nanoseconds(800'400'000)), at(0.4, nanoseconds(400'400'000))}, 0},
        // Equal as shown, apart at the clock's full resolution: the earlier run, by the rate shown.
        {"a tie",
         {at(4, nanoseconds(4'000'000'100)), at(2, nanoseconds(2'000'000'100)), at(2, nanoseconds(2'000'000'900))},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const measure::RunFigures& median = c.runs[c.median].figures;

        std::ostringstream out;
        cli::ResultLines(out, true, false).summary(c.runs);
        EXPECT_NE(out.str().find(std::string(measure::messages::kRateCaption) + " 中央値 " +
                                 measure::rateText(*median.shownBitsPerSecond) + " / "),
                  std::string::npos)
            << out.str();
        EXPECT_NE(out.str().find(std::string(measure::messages::kTimeCaption) + " 中央値 " +
                                 measure::timeText(median.shownSeconds) + " / "),
                  std::string::npos)
            << out.str();

        const nlohmann::ordered_json json = cli::jsonReport({.runs = c.runs});
        EXPECT_EQ(json["median"], (nlohmann::ordered_json{{"seconds", median.seconds},
                                                          {"bits_per_second", *median.bitsPerSecond},
                                                          {"shown_seconds", median.shownSeconds},
                                                          {"shown_bits_per_second", *median.shownBitsPerSecond}}));

        EXPECT_EQ(measure::medianRun(c.runs), &c.runs[c.median]);
        const std::string metrics = measure::metricsText({.figures = measure::medianRun(c.runs)}, {});
        EXPECT_EQ(gauge(metrics, "transfer_speed_bytes_per_second"), *median.bitsPerSecond / 8);

        // The same runs as the earlier ones of a comparison: the same median.
        std::vector<double> rates;
        for (const RunRecord& run : c.runs) rates.push_back(*run.figures.shownBitsPerSecond);
        const std::optional<measure::Comparison> comparison = measure::compareRates(rates, rates.front());
        ASSERT_TRUE(comparison);
        EXPECT_EQ(comparison->median, *median.shownBitsPerSecond);
    }
}

// A folder's files line and JSON: the time per file only where the course tells the data's time
// from the files' (a copy under three seconds has no fastest second, unless it had no data), and
// the files per second with the digits they need.
TEST(RunFigures, AFoldersFilesLineSaysOnlyWhatItsCopyCanTell) {
    using std::chrono::nanoseconds;
    const auto even = [](std::uint64_t bytes, double seconds) {
        std::vector<measure::CoursePoint> course;
        for (int point = 0; point <= 100; ++point)
            course.push_back({seconds * point / 100, bytes * std::uint64_t(point) / 100});
        return course;
    };
    const auto ofTree = [](RunRecord run, std::uint64_t files) {
        const measure::TreeCounts counts{.files = files, .folders = 1, .bytes = run.measurement->copy.bytes};
        run.sourceTree = counts;
        run.measurement->copy.tree = counts;
        run.figures = measure::figuresOf(run);
        return run;
    };
    struct Case {
        const char* what;
        RunRecord run;
        std::string line;  // in full, or its start where the time per file follows
        std::optional<double> perFileSeconds;
    };
    const Case cases[] = {
        {"one 300 MiB file in 0.516 s: too short to tell its data's time",
         ofTree(copied(300 << 20, 0.516, nanoseconds(516'000'000)), 1), "ファイル処理 毎秒 1.9 ファイル", std::nullopt},
        {"10,000 empty files in 0.8 s: all of it is the files'",
         ofTree(copied(0, 0.8, nanoseconds(800'000'000)), 10'000),
         "ファイル処理 毎秒 12,500 ファイル (データ以外に 1 ファイルあたり 0.08 ミリ秒)", 0.8 / 10'000},
        {"two files in 8 s whose data took 6",
         ofTree(copied(400'000'000, 8, nanoseconds(8'000'000'000), even(400'000'000, 6.0)), 2),
         "ファイル処理 毎秒 0.25 ファイル (データ以外に 1 ファイルあたり ", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> line = measure::filesLine(c.run);
        ASSERT_TRUE(line);
        if (c.line.ends_with("ミリ秒") || !c.perFileSeconds)
            EXPECT_EQ(*line, c.line);
        else
            EXPECT_TRUE(line->starts_with(c.line)) << *line;
        const nlohmann::ordered_json json = measure::recordJson(c.run);
        if (c.perFileSeconds)
            EXPECT_NEAR(double(json["per_file_seconds"]), *c.perFileSeconds, 1e-3 * *c.perFileSeconds);
        else
            EXPECT_TRUE(json["per_file_seconds"].is_null()) << json["per_file_seconds"];
        EXPECT_DOUBLE_EQ(double(json["files_per_second"]),
                         double(c.run.figures.tree->files) / c.run.measurement->seconds);
    }
}

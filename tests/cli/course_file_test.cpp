// The course as the command line writes it: the file names of repeated runs, the CSV, the line
// of blocks, the chart.
#include <gtest/gtest.h>

#include <regex>

#include "cli/chart_svg.h"
#include "cli/course_file.h"
#include "cli/sparkline.h"
#include "measure/course/course_csv.h"
#include "program.h"
#include "support/temp_dir.h"

using measure::CoursePoint;

TEST(CourseFile, EachRunItsOwnNameBeforeTheExtension) {
    struct Case {
        std::string file;
        unsigned run, runs;
        std::string name;
    } cases[] = {
        {"course.csv", 1, 1, "course.csv"},
        {"course.csv", 2, 3, "course-2.csv"},
        {"out/course", 1, 2, "out/course-1"},
        {"out.d/course", 3, 3, "out.d/course-3"},  // the dot of a folder is no extension
        {".csv", 2, 2, ".csv-2"},                  // nor that of a hidden name
        {"a.tar.gz", 1, 2, "a.tar-1.gz"},
    };
    for (const Case& c : cases) EXPECT_EQ(cli::runFileName(c.file, c.run, c.runs), c.name) << c.file;
}

TEST(CourseFile, CsvHasOneRowPerPointWithTheRateSinceThePointBefore) {
    const std::vector<CoursePoint> course{{0, 0}, {0.5, 62500000}, {1.5, 125000000}, {1.5, 125000000}};
    EXPECT_EQ(measure::courseCsv(course),
              "seconds,bytes,bits_per_second\r\n"
              "0.000000000,0,0\r\n"
              "0.500000000,62500000,1000000000\r\n"
              "1.500000000,125000000,500000000\r\n"
              "1.500000000,125000000,0\r\n");
}

TEST(CourseFile, SparklineScalesToTheFastestSecond) {
    // Two seconds at 800 Mbps, then two at 200 Mbps.
    const std::vector<CoursePoint> course{{0, 0}, {2, 200000000}, {4, 250000000}};
    EXPECT_EQ(cli::sparkline(course, 8e8, 4), "██▃▃");
    EXPECT_EQ(cli::sparkline(course, 8e8, 8), "████▃▃▃▃");
    EXPECT_EQ(cli::sparkline({{0, 0}}, 8e8), "");
}

namespace {

// A course at one rate, reported every 50 ms.
std::vector<CoursePoint> steady(double bytesPerSecond, double seconds) {
    std::vector<CoursePoint> course;
    for (int i = 0; i * 0.05 < seconds; ++i) course.push_back({i * 0.05, std::uint64_t(i * 0.05 * bytesPerSecond)});
    course.push_back({seconds, std::uint64_t(seconds * bytesPerSecond)});
    return course;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

}  // namespace

// However short the copy, its line with the legend of the lines drawn, as the window draws it.
TEST(CourseFile, ChartHasTheCourseAndItsLegend) {
    struct Case {
        double seconds;
        std::string rateLine;
        bool phases;
    } cases[] = {
        {4, "転送速度 (0.5 秒平均)", true},
        {2, "転送速度 (0.5 秒平均)", false},
        {0.2, "転送速度 (所要時間の 1/20 の平均)", false},
    };
    for (const Case& c : cases) {
        const std::vector<CoursePoint> course = steady(125e6, c.seconds);
        const std::string svg =
            cli::chartSvg(measure::anyLengthChartModel(course, measure::analyseCourse(course), 8, 5, {",", "."}));
        EXPECT_EQ(count(svg, "<polyline"), 1u) << c.seconds;
        EXPECT_EQ(count(svg, ">" + c.rateLine + "</text>"), 1u) << c.seconds;
        EXPECT_EQ(count(svg, ">区間の平均</text>"), c.phases ? 1u : 0u) << c.seconds;
    }
}

// A copy of a few MiB, over in a moment: its chart is drawn, not just the axes.
TEST(CourseFile, TheProgramDrawsTheChartOfAShortCopy) {
    const testsupport::TempDir dir;
    testsupport::writeFile(dir / "a.bin", std::string(std::size_t(8) << 20, 'x'));
    const clitest::Ended ended = clitest::run({"--chart", dir / "course.svg", dir / "a.bin", dir / "b.bin"});
    ASSERT_EQ(ended.status, 0) << ended.err;
    const std::string svg = testsupport::readFile(dir / "course.svg");
    EXPECT_TRUE(std::regex_search(svg, std::regex("<polyline [^>]*points=\"[0-9.]+,[0-9.]+ [0-9.]+,[0-9.]+ "))) << svg;
    EXPECT_EQ(count(svg, ">転送速度 (所要時間の 1/20 の平均)</text>") + count(svg, ">転送速度 (0.5 秒平均)</text>"), 1u)
        << svg;
    // Its Japanese in a Japanese face a viewer can find by name, the generic face last.
    EXPECT_TRUE(std::regex_search(svg, std::regex("font-family=\"'IPAPGothic', [^\"]*, sans-serif\""))) << svg;
}

// The course as the command line writes it: the file names of repeated runs, the CSV, the line
// of blocks.
#include <gtest/gtest.h>

#include "cli/course_file.h"
#include "cli/sparkline.h"
#include "measure/course/course_csv.h"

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
        {".csv", 2, 2, ".csv-2"},                   // nor that of a hidden name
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

/*
 * Condenses the write and read courses of a drive check into a few rates, and sets both side by
 * side as CSV. driveProfile takes the averages from each course's last point and the later rates
 * from the phases analyseCourse finds. The CSV follows the write course's points and asks
 * secondsAt when the read course reached the same bytes, so the two need not share points. Both
 * courses must be in ascending order of bytes.
 */
#include "measure/drive_check/drive_profile.h"

#include <algorithm>

#include "measure/course/phases.h"
#include "measure/course/rate.h"
#include "measure/text/fixed_number.h"

namespace measure {
namespace {

double average(const std::vector<CoursePoint>& course) {
    return course.empty() ? 0 : bitsPerSecondOrZero(double(course.back().bytes), course.back().seconds);
}

// The time the course reached `bytes`, between its points as a straight line; none past its end.
std::optional<double> secondsAt(const std::vector<CoursePoint>& course, std::uint64_t bytes) {
    const auto after = std::lower_bound(course.begin(), course.end(), bytes,
                                        [](const CoursePoint& point, std::uint64_t b) { return point.bytes < b; });
    if (after == course.end()) return std::nullopt;
    // At or before the first point there is no earlier one to draw a line from, so that point's
    // own time stands.
    if (after == course.begin() || after->bytes == bytes) return after->seconds;
    const CoursePoint& before = *(after - 1);
    // With 100 bytes at 1 s and 300 at 2 s, 150 bytes give a share of 0.25 and so 1.25 s. The
    // divisor is above zero, as `bytes` lies strictly between the two points.
    const double share = double(bytes - before.bytes) / double(after->bytes - before.bytes);
    return before.seconds + share * (after->seconds - before.seconds);
}

}  // namespace

DriveProfile driveProfile(const std::vector<CoursePoint>& write, const std::vector<CoursePoint>& read) {
    DriveProfile profile;
    profile.writeBitsPerSecond = average(write);
    profile.readBitsPerSecond = average(read);
    const CourseAnalysis written = analyseCourse(write);
    profile.sustainedWriteBitsPerSecond = profile.writeBitsPerSecond;
    // A cache's end is read from exactly two phases, the second slower. With any other count the
    // cache fields stay unset, while the last phase still gives the sustained rate below.
    if (written.phases.size() == 2 && written.phases[1].bitsPerSecond < written.phases[0].bitsPerSecond) {
        profile.cacheBytes = written.phases[0].toBytes;
        profile.cacheBitsPerSecond = written.phases[0].bitsPerSecond;
    }
    if (!written.phases.empty()) profile.sustainedWriteBitsPerSecond = written.phases.back().bitsPerSecond;
    const CourseAnalysis readBack = analyseCourse(read);
    profile.sustainedReadBitsPerSecond =
        readBack.phases.empty() ? profile.readBitsPerSecond : readBack.phases.back().bitsPerSecond;
    return profile;
}

std::string driveProfileCsv(const std::vector<CoursePoint>& write, const std::vector<CoursePoint>& read) {
    std::string csv = "bytes,write_bits_per_second,read_bits_per_second\r\n";
    for (std::size_t i = 0; i < write.size(); ++i) {
        double writeRate = 0, readRate = 0;
        if (i > 0 && write[i].bytes > write[i - 1].bytes) {
            const double bytes = double(write[i].bytes - write[i - 1].bytes);
            writeRate = bitsPerSecondOrZero(bytes, write[i].seconds - write[i - 1].seconds);
            const auto from = secondsAt(read, write[i - 1].bytes), to = secondsAt(read, write[i].bytes);
            // Where the read course ends before these bytes, the rate stays 0 and the row is still
            // written.
            if (from && to) readRate = bitsPerSecondOrZero(bytes, *to - *from);
        }
        csv +=
            std::to_string(write[i].bytes) + "," + fixedNumber(writeRate, 0) + "," + fixedNumber(readRate, 0) + "\r\n";
    }
    return csv;
}

}  // namespace measure

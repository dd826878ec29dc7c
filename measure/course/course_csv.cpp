/*
 * Builds the CSV text in memory, one row per point, and adds the files column to header and rows
 * together when asked.
 */
#include "measure/course/course_csv.h"

#include "measure/course/rate.h"
#include "measure/text/fixed_number.h"

namespace measure {

std::string courseCsv(const std::vector<CoursePoint>& course, bool withFiles) {
    std::string csv = withFiles ? "seconds,bytes,bits_per_second,files\r\n" : "seconds,bytes,bits_per_second\r\n";
    for (std::size_t i = 0; i < course.size(); ++i) {
        // The bytes are subtracted as unsigned numbers, so they must not fall from one point to
        // the next. 1,000 bytes more after 0.5 s give 16000.
        const double rate = i == 0 ? 0
                                   : bitsPerSecondOrZero(double(course[i].bytes - course[i - 1].bytes),
                                                         course[i].seconds - course[i - 1].seconds);
        csv += fixedNumber(course[i].seconds, 9) + "," + std::to_string(course[i].bytes) + "," + fixedNumber(rate, 0) +
               (withFiles ? "," + std::to_string(course[i].files) : std::string()) + "\r\n";
    }
    return csv;
}

}  // namespace measure

/*
 * Writes a copy's course as CSV text, one CRLF-ended row per point, each with the rate since the
 * point before it.
 */
#include "measure/course_csv.h"

#include <cstdio>

namespace measure {

std::string courseCsv(const std::vector<TracePoint>& course) {
    std::string csv = "seconds,bytes,bits_per_second\r\n";
    char row[96];
    for (std::size_t i = 0; i < course.size(); ++i) {
        double rate = 0;
        // The first point, and one at its predecessor's time, keep rate 0, which avoids a division
        // by zero.
        if (i > 0 && course[i].seconds > course[i - 1].seconds)
            rate = double(course[i].bytes - course[i - 1].bytes) * 8 / (course[i].seconds - course[i - 1].seconds);
        std::snprintf(row, sizeof row, "%.9f,%llu,%.0f\r\n", course[i].seconds,
                      static_cast<unsigned long long>(course[i].bytes), rate);
        csv += row;
    }
    return csv;
}

}  // namespace measure

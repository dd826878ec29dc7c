#include "measure/course/course_csv.h"

#include "measure/text/fixed_number.h"

namespace measure {

std::string courseCsv(const std::vector<TracePoint>& course) {
    std::string csv = "seconds,bytes,bits_per_second\r\n";
    for (std::size_t i = 0; i < course.size(); ++i) {
        double rate = 0;
        if (i > 0 && course[i].seconds > course[i - 1].seconds)
            rate = double(course[i].bytes - course[i - 1].bytes) * 8 / (course[i].seconds - course[i - 1].seconds);
        csv += fixedNumber(course[i].seconds, 9) + "," + std::to_string(course[i].bytes) + "," + fixedNumber(rate, 0) +
               "\r\n";
    }
    return csv;
}

}  // namespace measure

#include "cli/course_file.h"

#include <cstdio>
#include <fstream>

namespace cli {

std::string runFileName(const std::string& file, unsigned run, unsigned runs) {
    if (runs <= 1) return file;
    const std::size_t slash = file.rfind('/');
    const std::size_t dot = file.rfind('.');
    // A dot that starts the name (".csv") or lies in a folder's name is no extension.
    const bool extension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    const std::string number = "-" + std::to_string(run);
    return extension ? file.substr(0, dot) + number + file.substr(dot) : file + number;
}

std::string courseCsv(const std::vector<measure::TracePoint>& course) {
    std::string csv = "seconds,bytes,bits_per_second\r\n";
    char row[96];
    for (std::size_t i = 0; i < course.size(); ++i) {
        double rate = 0;
        if (i > 0 && course[i].seconds > course[i - 1].seconds)
            rate = double(course[i].bytes - course[i - 1].bytes) * 8 / (course[i].seconds - course[i - 1].seconds);
        std::snprintf(row, sizeof row, "%.9f,%llu,%.0f\r\n", course[i].seconds,
                      static_cast<unsigned long long>(course[i].bytes), rate);
        csv += row;
    }
    return csv;
}

bool writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return bool(out);
}

}  // namespace cli

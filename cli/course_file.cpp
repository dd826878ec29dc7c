#include "cli/course_file.h"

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


bool writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return bool(out);
}

}  // namespace cli

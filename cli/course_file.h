#pragma once
// The copy's course as a file for other programs: CSV (RFC 4180) with the header
// "seconds,bytes,bits_per_second", one row per point, the rate being that since the point before.
#include <string>
#include <vector>

#include "measure/trace_point.h"

namespace cli {

// The name of run `run` of `runs`: the file itself for one run, else "-N" before its extension
// ("course.csv" → "course-2.csv"; "course" → "course-2").
std::string runFileName(const std::string& file, unsigned run, unsigned runs);

std::string courseCsv(const std::vector<measure::TracePoint>& course);

// False when the file cannot be written whole.
bool writeTextFile(const std::string& path, const std::string& text);

}  // namespace cli

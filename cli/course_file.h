#pragma once
// The files of a run's course: their names under --repeat, and writing them whole.
#include <string>

namespace cli {

// The name of run `run` of `runs`: the file itself for one run, else "-N" before its extension
// ("course.csv" → "course-2.csv"; "course" → "course-2").
std::string runFileName(const std::string& file, unsigned run, unsigned runs);

// False when the file cannot be written whole.
bool writeTextFile(const std::string& path, const std::string& text);

}  // namespace cli

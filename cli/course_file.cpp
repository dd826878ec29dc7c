/*
 * Works out the path of each course file in a series of runs and prepares those files run by run.
 * Every method numbers the paths afresh through runFileName, so one run number leads to the same
 * path each time. The two checks go over all runs at once and change no state, so they can come
 * before the first create(). What create() makes waits in pending_ under its path until commit()
 * takes it out.
 */
#include "cli/course_file.h"

#include <filesystem>
#include <set>
#include <tuple>

#include <sys/stat.h>

namespace cli {
namespace {

// One output file whatever the path says: its folder's device and inode where the folder is
// there, else the folder's path as written, made plain; and its name.
std::tuple<dev_t, ino_t, std::string, std::string> fileKey(const std::string& path) {
    const std::filesystem::path written(path);
    const std::filesystem::path folder = written.has_parent_path() ? written.parent_path() : ".";
    struct stat status {};
    // "./a.csv" and "a.csv" meet in the same device and inode; the text stays empty here so that
    // the spelling cannot part them.
    if (::stat(folder.c_str(), &status) == 0) return {status.st_dev, status.st_ino, "", written.filename()};
    return {0, 0, folder.lexically_normal(), written.filename()};
}

}  // namespace

std::string runFileName(const std::string& file, unsigned run, unsigned runs) {
    if (runs <= 1) return file;
    // For run 2, "a.b/course" has its slash at 3 and its last dot at 1, giving "a.b/course-2"; in
    // "out/.csv" the dot at 4 is not past 3 + 1, giving "out/.csv-2".
    const std::size_t slash = file.rfind('/');
    const std::size_t dot = file.rfind('.');
    // A dot that starts the name (".csv") or lies in a folder's name is no extension.
    const bool extension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    const std::string number = "-" + std::to_string(run);
    return extension ? file.substr(0, dot) + number + file.substr(dot) : file + number;
}

CourseFiles::CourseFiles(const MeasureOptions& options) : runs_(options.repeat) {
    if (!options.samples.empty()) asked_.push_back({CourseFileKind::Csv, options.samples});
    if (!options.chart.empty()) asked_.push_back({CourseFileKind::Chart, options.chart});
}

std::optional<std::string> CourseFiles::namedTwice(const std::vector<std::string>& others) const {
    // One option's numbered names differ by their number.
    if (asked_.size() + others.size() < 2) return std::nullopt;
    std::set<std::tuple<dev_t, ino_t, std::string, std::string>> seen;
    // With 3 runs of "course.csv", another output named "course-2.csv" goes in first and is met
    // again at number 2.
    for (const std::string& other : others)
        if (!seen.insert(fileKey(other)).second) return other;
    for (unsigned number = 1; number <= runs_; ++number)
        for (const Asked& asked : asked_) {
            const std::string path = runFileName(asked.path, number, runs_);
            if (!seen.insert(fileKey(path)).second) return path;
        }
    return std::nullopt;
}

std::optional<OutputFailure> CourseFiles::refused(const measure::RunFiles& run) const {
    for (unsigned number = 1; number <= runs_; ++number)
        for (const Asked& asked : asked_) {
            const std::string path = runFileName(asked.path, number, runs_);
            if (const measure::OutputError error = measure::OutputFile(path).check(run))
                return OutputFailure{path, error};
        }
    return std::nullopt;
}

std::vector<OutputFailure> CourseFiles::create(unsigned number) {
    std::vector<OutputFailure> failures;
    for (const Asked& asked : asked_) {
        const std::string path = runFileName(asked.path, number, runs_);
        measure::OutputFile file(path);
        if (const measure::OutputError error = file.create()) {
            failures.push_back({path, error});
            continue;
        }
        // emplace() keeps an entry already there, so one left from an earlier create() of this
        // path has to go first.
        pending_.erase(path);
        pending_.emplace(path, std::move(file));
    }
    return failures;
}

}  // namespace cli

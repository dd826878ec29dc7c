#pragma once
// The files of a run's course that the command line writes (--samples, --chart): their names
// under --repeat, the mistakes of naming one file twice, and writing them as every output file
// is written (measure/copy/output_file.h), each made before its run's copy and named after it.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "measure/copy/output_file.h"

namespace cli {

// The name of run `run` of `runs`: the file itself for one run, else "-N" before its extension
// ("course.csv" → "course-2.csv"; "course" → "course-2").
std::string runFileName(const std::string& file, unsigned run, unsigned runs);

// What a course file holds, made from one run.
enum class CourseFileKind { Csv, Chart };

// An output file that could not be written, or may not be.
struct OutputFailure {
    std::string path;
    measure::OutputError error;
};

class CourseFiles {
public:
    explicit CourseFiles(const MeasureOptions& options);

    // Two of the files, of one run or of two, or one of them and one of `others` (the command's
    // output files that are not a run's), that are one file (also as "./X" and "X", or a folder
    // through a link): the path, for the usage error it is.
    std::optional<std::string> namedTwice(const std::vector<std::string>& others = {}) const;
    // The first of all the runs' files that may not be written, before anything is touched.
    std::optional<OutputFailure> refused(const measure::RunFiles& run) const;
    // Makes run `number`'s files in their folders, before its copy: a folder that cannot take
    // one says so now. Every failure.
    std::vector<OutputFailure> create(unsigned number);
    // Writes run `number`'s files that were made: `contents` makes each. Every failure, each
    // leaving nothing.
    template <class Contents>
    std::vector<OutputFailure> commit(unsigned number, Contents contents);

private:
    struct Asked {
        CourseFileKind kind;
        std::string path;  // as given, before numbering
    };
    std::vector<Asked> asked_;
    unsigned runs_;
    std::map<std::string, measure::OutputFile> pending_;  // of the run under way, by path
};

template <class Contents>
std::vector<OutputFailure> CourseFiles::commit(unsigned number, Contents contents) {
    std::vector<OutputFailure> failures;
    for (const Asked& asked : asked_) {
        const std::string path = runFileName(asked.path, number, runs_);
        const auto pending = pending_.find(path);
        if (pending == pending_.end()) continue;  // not made: said when it was to be
        measure::OutputFile file = std::move(pending->second);
        pending_.erase(pending);
        if (const measure::OutputError error = file.commit(contents(asked.kind))) failures.push_back({path, error});
    }
    return failures;
}

}  // namespace cli

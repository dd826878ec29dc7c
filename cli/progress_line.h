#pragma once
// The copy's progress as one line on a terminal, redrawn in place and cleared at the end:
// bytes on the destination's drive, per cent, seconds so far, the rate so far and the time left.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "measure/course/course_recorder.h"
#include "measure/text/separators.h"

namespace cli {

// `bitsPerSecond` is nothing until a rate can be told.
// `files`: of a folder's copy, its files done (filesProgressText), after the per cent.
std::string progressText(std::uint64_t done, std::uint64_t total, double seconds, std::optional<double> bitsPerSecond,
                         const measure::Separators& separators = measure::currentSeparators(),
                         const std::optional<std::string>& files = std::nullopt);

// A folder's files done of those it holds: "1,234 / 9,729 ファイル".
std::string filesProgressText(std::uint64_t done, std::uint64_t total,
                              const measure::Separators& separators = measure::currentSeparators());

class ProgressLine {
public:
    explicit ProgressLine(std::ostream& terminal) : terminal_(terminal) {}

    // The source's size as the run looked it up, used until the copy reports its own total.
    void expect(std::uint64_t bytes) { expected_ = bytes; }
    // Of a folder's copy: the files it holds, so that the line counts those done of them.
    void expectFiles(std::optional<std::uint64_t> files) { expectedFiles_ = files; }

    // The step the line is about, said before it ("読み込みのみ", "コピー", ...) while it is not
    // empty: for a run with more steps than the copy.
    void setStep(std::string caption) { step_ = std::move(caption); }

    // The rate is that of the bytes on the drive at the moment they were known to be there, so
    // it does not lag a window behind the copy on a slow drive.
    void draw(const measure::CourseRecorder::Snapshot& progress);
    void clear();

private:
    std::ostream& terminal_;
    std::uint64_t expected_ = 0;
    std::optional<std::uint64_t> expectedFiles_;
    std::string step_;
    bool drawn_ = false;
};

}  // namespace cli

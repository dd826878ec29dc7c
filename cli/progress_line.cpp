/*
 * Builds the text of the progress line and redraws it in place on the terminal. draw() takes one
 * snapshot, fills in the total and file count set beforehand, and puts the step's caption before
 * the text. The flag it sets lets clear() write nothing when no line is showing.
 */
#include "cli/progress_line.h"

#include <cmath>
#include <ostream>

#include "cli/cli_texts.h"
#include "measure/text/amount_text.h"

namespace cli {
namespace {

constexpr const char* kClearToEnd = "\x1b[K";

}  // namespace

std::string progressText(std::uint64_t done, std::uint64_t total, double seconds, std::optional<double> bitsPerSecond,
                         const measure::Separators& separators, const std::optional<std::string>& files) {
    std::string text = measure::sizeText(double(done), separators);
    // Integer division rounds down, so 199 of 200 bytes shows 99%; a total of 0 shows no per cent.
    if (total > 0) text += "  " + std::to_string(done * 100 / total) + "%";
    if (files) text += "  " + *files;
    text += "  " + measure::timeText(std::floor(seconds * 10) / 10, separators);
    if (bitsPerSecond && *bitsPerSecond > 0) {
        text += "  " + measure::rateText(*bitsPerSecond, separators);
        // Both counts are unsigned: with more done than the total, the difference would wrap to a
        // huge time. With 100,000,000 bytes left at 400,000,000 bit/s, this gives 2 seconds.
        if (total >= done)
            text += std::string("  ") + texts::kTimeLeft + " " +
                    measure::timeText(std::ceil(double(total - done) * 8 / *bitsPerSecond), separators);
    }
    return text;
}

std::string filesProgressText(std::uint64_t done, std::uint64_t total, const measure::Separators& separators) {
    return measure::countText(done, separators) + " / " + measure::countText(total, separators) + texts::kFilesDone;
}

void ProgressLine::draw(const measure::CourseRecorder::Snapshot& progress) {
    const std::uint64_t total = progress.total == 0 && expected_ > 0 ? expected_ : progress.total;
    std::optional<double> rate;
    if (progress.liveBitsPerSecond() > 0) rate = progress.liveBitsPerSecond();
    const std::optional<std::string> files =
        expectedFiles_ ? std::optional<std::string>(filesProgressText(progress.files, *expectedFiles_)) : std::nullopt;
    // Erasing to the line's end removes what a longer previous text left behind.
    terminal_ << '\r' << step_ << (step_.empty() ? "" : "  ")
              << progressText(progress.done, total, progress.seconds, rate, measure::currentSeparators(), files)
              << kClearToEnd << std::flush;
    drawn_ = true;
}

void ProgressLine::clear() {
    if (drawn_) terminal_ << '\r' << kClearToEnd << std::flush;
    drawn_ = false;
}

}  // namespace cli

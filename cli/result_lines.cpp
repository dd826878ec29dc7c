/*
 * Prints a run's results in groups of lines, taking the wording from the measure library's line
 * functions and adding the headings, the sparkline and the summary itself. Each group is written
 * only when output is shown, and flushed before its method returns, so it is out before anything
 * else draws on the terminal. The one state kept between calls is the drive text last printed,
 * which spares repeated runs the same lines.
 */
#include "cli/result_lines.h"

#include <ostream>

#include "cli/cli_texts.h"
#include "cli/runs.h"
#include "cli/sparkline.h"
#include "measure/report/record_lines.h"
#include "measure/text/amount_text.h"

namespace cli {
namespace {

// `text` turns a figure into words, so times and rates share one layout.
template <typename Text>
std::string spreadText(const Spread& spread, Text text) {
    return std::string(texts::kMedian) + " " + text(spread.median) + " / " + texts::kMinimum + " " +
           text(spread.minimum) + " / " + texts::kMaximum + " " + text(spread.maximum);
}

}  // namespace

ResultLines::ResultLines(std::ostream& out, bool shown, bool blocks) : out_(out), shown_(shown), blocks_(blocks) {}

void ResultLines::write(const std::vector<std::string>& lines) {
    if (!shown_) return;
    for (const std::string& text : lines) out_ << text << '\n';
    out_ << std::flush;
}

void ResultLines::heading(unsigned number) {
    if (shown_) out_ << number << texts::kRunHeading << std::endl;
}

void ResultLines::sizeBeforeCopy(std::uint64_t sourceBytes, const std::optional<measure::TreeCounts>& tree) {
    if (shown_) out_ << measure::sizeLine(sourceBytes, tree) << std::endl;
}

// Each line flushed at once: the progress line on standard error is drawn below it.
void ResultLines::results(const measure::RunRecord& record) {
    if (!shown_) return;
    for (const std::string& text : measure::resultLines(record)) out_ << text << std::endl;
}

void ResultLines::sides(const measure::RunRecord& record) { write(measure::sideLines(record)); }

void ResultLines::course(const measure::RunRecord& record) {
    if (!shown_) return;
    const measure::CourseAnalysis& analysis = record.analysis;
    for (const std::string& text : measure::courseLines(record)) out_ << text << '\n';
    // The sparkline needs phases found by the analysis; its full height is the fastest rate found
    // there, not the highest cell.
    if (!analysis.phases.empty() && blocks_)
        out_ << sparkline(record.measurement->course, analysis.fastest.bitsPerSecond) << '\n';
    out_ << std::flush;
}

void ResultLines::drives(const measure::RunRecord& record) {
    if (!shown_) return;
    std::string lines;
    for (const std::string& text : measure::driveLines(record)) lines += text + '\n';
    // The whole group is compared as one string, so a change in one drive prints all its lines
    // again. A run without drive lines leaves the remembered text alone: if runs give A, nothing,
    // A, then A is printed once.
    if (lines.empty() || lines == drivesShown_) return;
    drivesShown_ = lines;
    out_ << lines << std::flush;
}

void ResultLines::notes(const measure::RunRecord& record) { write(measure::noteLines(record)); }

void ResultLines::comparison(const std::vector<std::string>& lines) { write(lines); }

void ResultLines::verified(const measure::ReadBack& back) { write(measure::verifiedLines(back)); }

void ResultLines::discarded(const measure::RunRecord& record) {
    if (!shown_) return;
    for (const std::string& text : measure::discardedLines(record)) out_ << text << std::endl;
}

// Needs at least one run, as spreadOf does. Times and rates are spread separately, so the minimum
// time and the maximum rate may stand on different lines for the same run.
void ResultLines::summary(const std::vector<measure::RunRecord>& runs) {
    if (!shown_) return;
    const Spread seconds = spreadOf(runs, [](const measure::RunFigures& f) { return f.shownSeconds; });
    // A run with no shown rate counts as 0 and so pulls the minimum down to 0.
    const Spread rates = spreadOf(runs, [](const measure::RunFigures& f) { return f.shownBitsPerSecond.value_or(0); });
    out_ << runs.size() << texts::kRunsSummary << '\n'
         << texts::kTimeCaption << ' ' << spreadText(seconds, [](double s) { return measure::timeText(s); }) << '\n'
         << texts::kRateCaption << ' ' << spreadText(rates, [](double r) { return measure::rateText(r); }) << std::endl;
}

}  // namespace cli

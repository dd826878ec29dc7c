#include "cli/result_lines.h"

#include <ostream>

#include "cli/cli_texts.h"
#include "cli/runs.h"
#include "cli/sparkline.h"
#include "measure/copy/failure_detail.h"
#include "measure/course/course_summary.h"
#include "measure/run/record_texts.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace cli {
namespace {

template <typename Text>
std::string spreadText(const Spread& spread, Text text) {
    return std::string(texts::kMedian) + " " + text(spread.median) + " / " + texts::kMinimum + " " +
           text(spread.minimum) + " / " + texts::kMaximum + " " + text(spread.maximum);
}

}  // namespace

ResultLines::ResultLines(std::ostream& out, bool shown, bool blocks) : out_(out), shown_(shown), blocks_(blocks) {}

void ResultLines::line(const char* caption, const std::string& text) {
    // Flushed at once: the progress line on standard error is drawn below it.
    if (shown_) out_ << caption << ' ' << text << std::endl;
}

void ResultLines::heading(unsigned number) {
    if (shown_) out_ << number << texts::kRunHeading << std::endl;
}

void ResultLines::sizeBeforeCopy(std::uint64_t sourceBytes) {
    line(texts::kSizeCaption, measure::sizeBeforeCopy(sourceBytes));
}

void ResultLines::results(const measure::RunRecord& record) {
    const measure::ResultTexts texts = measure::resultTexts(record);
    if (texts.size) line(texts::kSizeCaption, *texts.size);
    if (texts.time) line(texts::kTimeCaption, *texts.time);
    if (texts.rate) line(texts::kRateCaption, *texts.rate);
}

void ResultLines::sides(const measure::RunRecord& record) {
    if (!shown_ || !record.sides || record.outcome == measure::Outcome::Stopped) return;
    const std::pair<const char*, const measure::Measurement&> lines[] = {
        {measure::messages::kReadingAlone, record.sides->reading},
        {measure::messages::kWritingAlone, record.sides->writing},
    };
    for (const auto& [caption, side] : lines) {
        out_ << caption;
        if (const auto rate = measure::aloneBitsPerSecond(side)) out_ << measure::rateText(*rate) << '\n';
        else out_ << texts::kSideFailed << measure::failureDetail(side.copy) << ")\n";
    }
    if (record.limitedBy) out_ << measure::verdictText(*record.limitedBy) << '\n';
    out_ << std::flush;
}

void ResultLines::course(const measure::RunRecord& record) {
    if (!shown_) return;
    const measure::CourseAnalysis& analysis = record.analysis;
    if (!analysis.phases.empty())
        out_ << texts::kCourseCaption << ' ' << measure::courseSummary(analysis).front() << '\n';
    for (const std::string& stall : measure::stallLines(analysis)) out_ << stall << '\n';
    if (!analysis.phases.empty() && blocks_)
        out_ << sparkline(record.measurement->course, analysis.fastest.bitsPerSecond) << '\n';
    out_ << std::flush;
}

void ResultLines::drives(const measure::RunRecord& record) {
    if (!shown_) return;
    std::string lines;
    const std::pair<const char*, const std::optional<measure::DriveEnd>&> ends[] = {
        {measure::messages::kSourceDriveCaption, record.sourceDrive},
        {measure::messages::kDestinationDriveCaption, record.destinationDrive},
    };
    for (const auto& [caption, end] : ends)
        if (end)
            if (const std::string text = measure::driveText(*end); !text.empty())
                lines += std::string(caption) + ' ' + text + '\n';
    if (lines.empty() || lines == drivesShown_) return;
    drivesShown_ = lines;
    out_ << lines << std::flush;
}

void ResultLines::notes(const measure::RunRecord& record) {
    if (!shown_) return;
    for (const measure::RunNote& note : record.notes) out_ << note.text << '\n';
    out_ << std::flush;
}

void ResultLines::comparison(const std::vector<std::string>& lines) {
    if (!shown_) return;
    for (const std::string& text : lines) out_ << text << '\n';
    out_ << std::flush;
}

void ResultLines::verified(const measure::ReadBack& back) {
    if (!shown_) return;
    if (back.stopped) out_ << texts::kVerifyStopped << std::endl;
    else if (!back.read) return;
    else if (back.equal) out_ << texts::kVerifyEqual << measure::rateText(back.bitsPerSecond()) << ")" << std::endl;
    else
        out_ << texts::kVerifyMismatch << measure::numberText(double(*back.firstDifference))
             << texts::kVerifyMismatchEnd << std::endl;
}

void ResultLines::discarded(const measure::RunRecord& record) {
    if (shown_ && record.discarded) out_ << texts::kDiscarded << std::endl;
}

void ResultLines::summary(const std::vector<measure::RunRecord>& runs) {
    if (!shown_) return;
    std::vector<double> seconds, rates;
    for (const measure::RunRecord& run : runs) {
        seconds.push_back(run.measurement->seconds);
        rates.push_back(run.bitsPerSecond().value_or(0));
    }
    out_ << runs.size() << texts::kRunsSummary << '\n'
         << texts::kTimeCaption << ' ' << spreadText(spreadOf(seconds), [](double s) { return measure::timeText(s); })
         << '\n'
         << texts::kRateCaption << ' ' << spreadText(spreadOf(rates), [](double r) { return measure::rateText(r); })
         << std::endl;
}

}  // namespace cli

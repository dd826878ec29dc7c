/*
 * Builds the text lines of a run from small functions, each of which gives an empty optional or
 * list when it has nothing to say. runLines joins them in printing order and chartCaptionLines
 * picks a few for a chart, so a change to one group shows in both where they share it. The
 * functions read the record's finished figures and analysis and change nothing in it; the wording
 * comes mostly from the messages constants.
 */
#include "measure/report/record_lines.h"

#include <cmath>

#include "measure/copy/failure_detail.h"
#include "measure/course/course_summary.h"
#include "measure/report/record_texts.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"
#include "measure/text/shell_quoted.h"

namespace measure {
namespace {

// The caption is made a std::string first, since adding a character to a bare pointer would move
// the pointer instead of joining text.
std::string captioned(const char* caption, const std::string& text) { return std::string(caption) + ' ' + text; }

// Takes the new lines by value so that each can be moved out; a temporary passed in is not copied.
void append(std::vector<std::string>& lines, std::vector<std::string> more) {
    for (std::string& line : more) lines.push_back(std::move(line));
}

}  // namespace

std::optional<std::string> treeContentsLine(const RunRecord& record) {
    const std::optional<TreeCounts>& tree = record.figures.tree;
    if (!tree) return std::nullopt;
    const auto count = [](const char* caption, std::uint64_t n) { return caption + countText(n); };
    // Hard-linked files and mounts not entered are left out of this line, though the JSON gives
    // both.
    return messages::kTreeContents + count(messages::kTreeFiles, tree->files) +
           count(messages::kTreeFolders, tree->folders) + count(messages::kTreeLinks, tree->links) +
           count(messages::kTreeSkippedCount, tree->skipped);
}

std::optional<std::string> filesLine(const RunRecord& record) {
    const RunFigures& figures = record.figures;
    // The rate is the condition for the whole line: a time per file without it is not shown.
    if (!figures.filesPerSecond) return std::nullopt;
    std::string text =
        messages::kFilesPerSecond + significantText(*figures.filesPerSecond, 2) + messages::kFilesPerSecondEnd;
    // Seconds become milliseconds: 0.0008 is shown as 0.8.
    if (figures.perFileSeconds)
        text += messages::kPerFile + numberText(*figures.perFileSeconds * 1000) + messages::kPerFileEnd;
    return captioned(messages::kFilesCaption, text);
}

std::optional<std::string> inFlightLine(const RunRecord& record) {
    // A count may be recorded for a run that never reached its copy; without a measurement there
    // is nothing to say of it.
    if (!record.filesInFlight || !record.measurement) return std::nullopt;
    switch (record.filesInFlight->why) {
    case FilesInFlight::Why::Asked: return messages::kOneAtATimeAsked;
    case FilesInFlight::Why::Rotational: return messages::kOneAtATimeRotational;
    // Leaves the switch for the line with the count, which the two fixed sentences above do
    // without.
    case FilesInFlight::Why::Default: break;
    }
    return messages::kInFlight + countText(record.filesInFlight->count) + messages::kInFlightEnd;
}

std::string sizeLine(std::uint64_t sourceBytes, const std::optional<TreeCounts>& tree) {
    return captioned(messages::kSizeCaption, sizeBeforeCopy(sourceBytes, tree));
}

std::vector<std::string> resultLines(const RunRecord& record) {
    // Each text is optional on its own, so a line is added only for what the run has.
    const ResultTexts texts = lineTexts(record);
    std::vector<std::string> lines;
    if (texts.size) lines.push_back(captioned(messages::kSizeCaption, *texts.size));
    if (texts.time) lines.push_back(captioned(messages::kTimeCaption, *texts.time));
    // A complete copy's rate in megabytes a second too, as drives are sold by.
    const std::optional<double> rate = record.figures.reachedShownBitsPerSecond;
    // A copy that ended part way has a reached rate too, but must take the branch below, whose
    // text says how it ended. Without a rate text neither branch adds a line.
    if (texts.rate && rate && !partWay(record))
        lines.push_back(captioned(messages::kRateCaption, rateWithBytesText(*rate)));
    else if (texts.rate)
        lines.push_back(captioned(messages::kRateCaption, *texts.rate));
    if (const std::optional<std::string> files = filesLine(record)) lines.push_back(*files);
    if (const std::optional<std::string> inFlight = inFlightLine(record)) lines.push_back(*inFlight);
    return lines;
}

std::vector<std::string> sideLines(const RunRecord& record) {
    if (!record.sides || record.outcome == Outcome::Stopped) return {};
    // The pairs hold references, so neither measurement is copied along with its course; they are
    // valid as long as the record is.
    const std::pair<const char*, const Measurement&> sides[] = {
        {messages::kReadingAlone, record.sides->reading},
        {messages::kWritingAlone, record.sides->writing},
    };
    std::vector<std::string> lines;
    for (const auto& [caption, side] : sides) {
        // A side without a rate is treated as failed and gives its reason in place of the number.
        // Each side is judged alone, so one may fail while the other shows its rate.
        if (const auto rate = aloneBitsPerSecond(side))
            lines.push_back(caption + rateText(*rate) +
                            (record.sides->afterCopy ? std::string(" ") + messages::kSidesAfterCopy : std::string()));
        else
            lines.push_back(caption + std::string(messages::kSideFailed) + failureDetail(side.copy) + ")");
    }
    if (record.limitedBy) lines.push_back(verdictText(*record.limitedBy));
    return lines;
}

std::vector<std::string> courseLines(const RunRecord& record) {
    const CourseAnalysis& analysis = record.analysis;
    std::vector<std::string> lines;
    // Only the first line of the summary is used. The test comes first because front() is
    // undefined on an empty container, so courseSummary has to give a line whenever there is a
    // phase.
    if (!analysis.phases.empty()) lines.push_back(captioned(messages::kCourseCaption, courseSummary(analysis).front()));
    append(lines, stallLines(analysis));
    return lines;
}

std::vector<std::string> driveLines(const RunRecord& record) {
    const std::pair<const char*, const std::optional<DriveEnd>&> ends[] = {
        {messages::kSourceDriveCaption, record.sourceDrive},
        {messages::kDestinationDriveCaption, record.destinationDrive},
    };
    std::vector<std::string> lines;
    // Two things can drop an end: no drive recorded, or a drive with no text to show. The caption
    // is never printed alone.
    for (const auto& [caption, end] : ends)
        if (end)
            if (const std::string text = driveText(*end); !text.empty()) lines.push_back(captioned(caption, text));
    return lines;
}

std::vector<std::string> noteLines(const RunRecord& record) {
    std::vector<std::string> lines;
    for (const RunNote& note : record.notes) lines.push_back(note.text);
    return lines;
}

std::vector<std::string> verifiedLines(const ReadBack& back) {
    // The order of the tests counts: a stopped check is reported as such before its other fields
    // are read, and an unreadable copy is left out before equality is looked at.
    if (back.stopped) return {messages::kVerifyStopped};
    if (!back.read) return {};
    if (back.equal) return {messages::kVerifyEqual + rateText(back.bitsPerSecond()) + ")"};
    // A path names the differing entry of a folder. Without one the mismatch is told by its byte
    // offset below.
    if (!back.firstDifferentPath.empty())
        return {messages::kVerifyTreeMismatch + shellQuoted(back.firstDifferentPath) +
                messages::kVerifyTreeMismatchEnd};
    // The offset passes through a double, which is exact up to 2^53 bytes, about 9 petabytes.
    return {messages::kVerifyMismatch + numberText(double(back.firstDifference.value_or(0))) +
            messages::kVerifyMismatchEnd};
}

std::vector<std::string> discardedLines(const RunRecord& record) {
    if (!record.discarded) return {};
    return {messages::kDiscarded};
}

std::vector<std::string> runLines(const RunRecord& record, const std::vector<std::string>& comparison) {
    std::vector<std::string> lines;
    // The size looked up before the copy. resultLines can add another size line after it.
    if (record.measurement) lines.push_back(sizeLine(record.sourceBytes, record.sourceTree));
    append(lines, resultLines(record));
    // A copy that reads back different is still a copy, with its course and its check.
    if (record.outcome != Outcome::Copied && record.outcome != Outcome::Mismatch) {
        append(lines, sideLines(record));
        append(lines, driveLines(record));
        // Ends here for a run that did not complete a copy, so its notes, the comparison and the
        // read-back are not printed even when present.
        return lines;
    }
    append(lines, sideLines(record));
    append(lines, courseLines(record));
    append(lines, driveLines(record));
    append(lines, noteLines(record));
    // Copied in, since the caller keeps its own lines.
    lines.insert(lines.end(), comparison.begin(), comparison.end());
    if (record.verified) append(lines, verifiedLines(*record.verified));
    append(lines, discardedLines(record));
    return lines;
}

std::vector<std::string> chartCaptionLines(const RunRecord& record, const std::string& source,
                                           const std::string& destination, const std::string& when) {
    std::vector<std::string> lines{source + " → " + destination};
    // Takes the record's own bytes and tree, where runLines starts from the source's.
    std::string figures = sizeBeforeCopy(record.bytes(), record.tree());
    // A copy that ended part way gets no rate under its chart.
    if (const std::optional<double> rate = record.figures.reachedShownBitsPerSecond; rate && !partWay(record))
        figures += messages::kCaptionSeparator + rateWithBytesText(*rate);
    // The separator is added together with each part, so an empty `when` leaves none dangling at
    // the end.
    if (!when.empty()) figures += messages::kCaptionSeparator + when;
    lines.push_back(std::move(figures));
    append(lines, driveLines(record));
    return lines;
}

}  // namespace measure

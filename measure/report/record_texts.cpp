/*
 * Chooses the words for a finished run from its record alone, without changing it. resultTexts and
 * lineTexts both go through texts(), and differ only in whether a failed copy's time and rate say
 * how far it got; partWay decides whether there is such a part to speak of. errorBox and noteAfter
 * go by the outcome instead, so a front end can ask for each independently.
 */
#include "measure/report/record_texts.h"

#include "measure/copy/failure_detail.h"
#include "measure/text/amount_text.h"
#include "measure/text/filled.h"
#include "measure/text/messages.h"

namespace measure {

std::string sizeBeforeCopy(std::uint64_t sourceBytes, const std::optional<TreeCounts>& tree) {
    return tree ? treeSizeText(tree->files, double(sourceBytes)) : sizeText(double(sourceBytes));
}

std::optional<PartWay> partWay(const RunRecord& record) {
    // Without bytes there is no part way, even for a copy that failed or was stopped.
    if (!record.measurement || record.measurement->copy.bytes == 0) return std::nullopt;
    if (record.outcome != Outcome::CopyFailed && record.outcome != Outcome::Stopped) return std::nullopt;
    return PartWay{.bytes = record.measurement->copy.bytes, .stopped = record.outcome == Outcome::Stopped};
}

namespace {

// `failureSaid`: a failed copy's time and rate say how far it got, as a stopped one's always do.
ResultTexts texts(const RunRecord& record, bool failureSaid) {
    // An empty result with `cleared` false means that nothing changed, unlike the cleared one
    // below, which tells the caller to take away what it shows.
    if (!record.measurement) return {};
    const CopyResult& copy = record.measurement->copy;
    // Both tests are needed: a completed copy of an empty file also has 0 bytes, but has a time to
    // show.
    if (!copy.copied && copy.bytes == 0) {
        ResultTexts cleared;
        cleared.cleared = true;
        return cleared;
    }
    const RunFigures& figures = record.figures;
    ResultTexts texts;
    // A copy that moved other bytes, or made other files, than were looked up says what it moved.
    if (copy.copied && (copy.bytes != record.sourceBytes || record.tree() != record.sourceTree))
        texts.size = sizeBeforeCopy(copy.bytes, record.tree());
    std::string time = timeText(figures.shownSeconds);
    // No rate here means that bytes moved in no measurable time, or that an empty file was copied;
    // the text for an infinite rate stands in.
    const std::optional<double> rate = figures.reachedShownBitsPerSecond;
    std::string rateShown = rate ? rateText(*rate) : messages::kInfiniteRate;
    // A stopped copy gets the addition from both callers, a failed one only through lineTexts. The
    // time's closing parenthesis is part of kStoppedAt and kFailedAt, while the rate's is added as
    // kPartWayClose.
    if (const std::optional<PartWay> ended = partWay(record); ended && (ended->stopped || failureSaid)) {
        const std::string reached = sizeText(double(ended->bytes));
        time += messages::kPartWayOpen + reached + (ended->stopped ? messages::kStoppedAt : messages::kFailedAt);
        rateShown +=
            (ended->stopped ? messages::kUntilStopped : messages::kUntilFailed) + reached + messages::kPartWayClose;
    }
    texts.time = std::move(time);
    texts.rate = std::move(rateShown);
    return texts;
}

}  // namespace

ResultTexts resultTexts(const RunRecord& record) { return texts(record, false); }

ResultTexts lineTexts(const RunRecord& record) { return texts(record, true); }

std::string spaceShortageText(const SpaceShortage& shortage) {
    // Entries are a count and space is in bytes, so the same two fields are formatted differently.
    if (shortage.of == SpaceShortage::Of::Entries)
        return filled(messages::kFreeEntriesShort, {countText(shortage.needed), countText(shortage.available)});
    return filled(messages::kFreeSpaceShort, {sizeText(double(shortage.needed)), sizeText(double(shortage.available))});
}

std::optional<ErrorBox> errorBox(const RunRecord& record, PathShown shown) {
    switch (record.outcome) {
    case Outcome::SourceMissing: return ErrorBox{messages::kSourceMissing, {}};
    case Outcome::SameFile: return ErrorBox{messages::kSameFile, {}};
    case Outcome::DeleteFailed: return ErrorBox{messages::kDeleteFailed, {}};
    case Outcome::ZeroTime: return ErrorBox{messages::kZeroTime, {}};
    // The order of the tests matters: a measurement means the copy itself began and knows best
    // what failed; only without one does the record's own `failure` count.
    case Outcome::CopyFailed:
        if (record.measurement) return ErrorBox{messages::kCopyFailed, failureDetail(record.measurement->copy, shown)};
        // Before the copy: the source could not be opened, or no file stands at the name.
        if (record.failure.step == CopyStep::None) return ErrorBox{messages::kCopyFailed, {}};
        // The shortage replaces the general message and needs no detail, since it names both
        // amounts itself.
        if (record.failure.space) return ErrorBox{spaceShortageText(*record.failure.space), {}};
        // failureDetail takes a copy's result, so a failure from before the copy is passed as one
        // with only these three fields set.
        return ErrorBox{messages::kCopyFailed, failureDetail({.failedStep = record.failure.step,
                                                              .error = record.failure.error,
                                                              .failedPath = record.failure.path},
                                                             shown)};
    // Stopped lands here as well: being asked to stop is no error.
    default: return std::nullopt;
    }
}

std::optional<std::string> noteAfter(const RunRecord& record) {
    // Outcomes other than Stopped keep the note, a failed copy's included.
    if (!record.sameFileNamedTwice || record.outcome == Outcome::Stopped) return std::nullopt;
    return messages::kSameFile;
}

}  // namespace measure

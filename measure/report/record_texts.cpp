#include "measure/report/record_texts.h"

#include "measure/copy/failure_detail.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {

std::string sizeBeforeCopy(std::uint64_t sourceBytes, const std::optional<TreeCounts>& tree) {
    return tree ? treeSizeText(tree->files, double(sourceBytes)) : sizeText(double(sourceBytes));
}

ResultTexts resultTexts(const RunRecord& record) {
    if (!record.measurement || record.outcome == Outcome::Stopped) return {};
    const CopyResult& copy = record.measurement->copy;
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
    texts.time = timeText(figures.shownSeconds);
    const std::optional<double> rate = figures.reachedShownBitsPerSecond;
    texts.rate = rate ? rateText(*rate) : messages::kInfiniteRate;
    return texts;
}

std::optional<ErrorBox> errorBox(const RunRecord& record, PathShown shown) {
    switch (record.outcome) {
    case Outcome::SourceMissing: return ErrorBox{messages::kSourceMissing, {}};
    case Outcome::SameFile: return ErrorBox{messages::kSameFile, {}};
    case Outcome::DeleteFailed: return ErrorBox{messages::kDeleteFailed, {}};
    case Outcome::ZeroTime: return ErrorBox{messages::kZeroTime, {}};
    case Outcome::CopyFailed:
        if (record.measurement) return ErrorBox{messages::kCopyFailed, failureDetail(record.measurement->copy, shown)};
        // Before the copy: the source could not be opened, or no file stands at the name.
        if (record.failure.step == CopyStep::None) return ErrorBox{messages::kCopyFailed, {}};
        return ErrorBox{messages::kCopyFailed,
                        failureDetail({.failedStep = record.failure.step,
                                       .error = record.failure.error,
                                       .failedPath = record.failure.path},
                                      shown)};
    default: return std::nullopt;
    }
}

std::optional<std::string> noteAfter(const RunRecord& record) {
    if (!record.sameFileNamedTwice || record.outcome == Outcome::Stopped) return std::nullopt;
    return messages::kSameFile;
}

}  // namespace measure

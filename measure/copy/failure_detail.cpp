/*
 * Builds the one-line explanation of a failed copy from the step, the entry's path and the errno,
 * in that order. A part with nothing to say is left out, and its separator is written only when
 * text precedes it.
 */
#include "measure/copy/failure_detail.h"

#include <cstring>

#include "measure/text/error_reason.h"
#include "measure/text/messages.h"
#include "measure/text/shell_quoted.h"

namespace measure {

std::string stepText(CopyStep step) {
    switch (step) {
    case CopyStep::OpenSource: return messages::kStepOpenSource;
    case CopyStep::SourceNotRegular: return messages::kStepSourceNotRegular;
    case CopyStep::Allocate: return messages::kStepAllocate;
    case CopyStep::CreateDestination: return messages::kStepCreateDestination;
    case CopyStep::Transfer: return messages::kStepTransfer;
    case CopyStep::SourceShrank: return messages::kStepSourceShrank;
    case CopyStep::Flush: return messages::kStepFlush;
    case CopyStep::Name: return messages::kStepName;
    case CopyStep::CloseDestination: return messages::kStepCloseDestination;
    case CopyStep::IntoSource: return messages::kStepIntoSource;
    case CopyStep::ReadFolder: return messages::kStepReadFolder;
    case CopyStep::Replace: return messages::kStepReplace;
    case CopyStep::FreeSpace: return messages::kStepFreeSpace;
    case CopyStep::SourceLink: return messages::kStepSourceLink;
    case CopyStep::DestinationLink: return messages::kStepDestinationLink;
    // Neither has wording of its own, so both leave the switch for the empty string below.
    case CopyStep::None:
    case CopyStep::Stopped: break;
    }
    return "";
}

std::string systemMessage(int error) {
    char buffer[256];
    // The returned pointer may be to buffer or to a fixed string elsewhere; the std::string copies
    // it before buffer goes.
    return ::strerror_r(error, buffer, sizeof buffer);  // the GNU form: a message, never an error
}

std::string failureDetail(const CopyResult& copy, PathShown shown) {
    std::string detail = stepText(copy.failedStep);
    // A folder's copy names the entry it failed at.
    if (!copy.failedPath.empty()) {
        const std::string path = shown == PathShown::Quoted ? shellQuoted(copy.failedPath) : copy.failedPath;
        detail += (detail.empty() ? "" : " ") + ("(" + path + ")");
    }
    // Zero means no errno belongs to the failure: SourceShrank ends after its step text, and
    // Stopped with no path gives an empty detail.
    if (copy.error != 0) detail += (detail.empty() ? "" : ": ") + errorReason(copy.error);
    return detail;
}

}  // namespace measure

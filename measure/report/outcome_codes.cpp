/*
 * Gives each outcome a string literal, so the pointer stays valid for the whole program and
 * callers need not free or copy it.
 */
#include "measure/report/outcome_codes.h"

namespace measure {

const char* describe(Outcome outcome) {
    switch (outcome) {
    case Outcome::Copied: return "copied";
    case Outcome::SourceMissing: return "source missing";
    case Outcome::SameFile: return "same file";
    case Outcome::Declined: return "declined";
    case Outcome::DeleteFailed: return "delete failed";
    case Outcome::CopyFailed: return "copy failed";
    case Outcome::ZeroTime: return "zero time";
    case Outcome::Stopped: return "stopped";
    case Outcome::Mismatch: return "verify failed";
    }
    // Reached by a value outside the enumerators above.
    return "?";
}

}  // namespace measure

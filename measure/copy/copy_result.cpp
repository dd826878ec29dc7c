/*
 * Maps the copy's enums to string literals, which last for the whole program, so callers need not
 * free or copy them.
 */
#include "measure/copy/copy_result.h"

namespace measure {

const char* describe(CopyMethod method) {
    switch (method) {
    case CopyMethod::None: return "none";
    case CopyMethod::Splice: return "splice";
    case CopyMethod::Sendfile: return "sendfile";
    case CopyMethod::ReadWrite: return "read/write";
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new enumerator lacks its string.
    return "?";
}

// Scripts may compare these codes, so changing an existing one breaks them; a new step needs its
// own case or it reads as "?".
const char* describe(CopyStep step) {
    switch (step) {
    case CopyStep::None: return "none";
    case CopyStep::OpenSource: return "open_source";
    case CopyStep::SourceNotRegular: return "source_not_regular";
    case CopyStep::Allocate: return "allocate";
    case CopyStep::CreateDestination: return "create_destination";
    case CopyStep::Transfer: return "transfer";
    case CopyStep::SourceShrank: return "source_shrank";
    case CopyStep::Flush: return "flush";
    case CopyStep::Name: return "name";
    case CopyStep::CloseDestination: return "close_destination";
    case CopyStep::Stopped: return "stopped";
    case CopyStep::IntoSource: return "into_source";
    case CopyStep::FreeSpace: return "free_space";
    case CopyStep::ReadFolder: return "read_folder";
    case CopyStep::Replace: return "replace";
    case CopyStep::SourceLink: return "source_link";
    case CopyStep::DestinationLink: return "destination_link";
    }
    return "?";
}

}  // namespace measure

/*
 * Puts errnos and exceptions into words: the exception overload reduces what it can to an errno
 * and hands it to the table lookup, so both give the same text.
 */
#include "measure/text/error_reason.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "measure/text/messages.h"

namespace measure {

std::string errorReason(int error) {
    for (const messages::ErrnoReason& reason : messages::kErrnoReasons)
        if (reason.error == error) return reason.text;
    return messages::kErrnoOther + std::to_string(error);
}

std::string errorReason(const std::exception& failure) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
        const std::error_category& category = system->code().category();
        // These two categories carry errno values on Linux. A number from another would be looked
        // up as the wrong error, so it falls through to what().
        if (category == std::generic_category() || category == std::system_category())
            return errorReason(system->code().value());
    }
    if (dynamic_cast<const std::bad_alloc*>(&failure)) return errorReason(ENOMEM);
    return failure.what();
}

std::optional<std::string> errnoName(int error) {
    const char* name = ::strerrorname_np(error);
    return name ? std::optional<std::string>(name) : std::nullopt;
}

}  // namespace measure

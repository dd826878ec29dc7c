/*
 * Copies the text piece by piece, putting a value at each placeholder; surplus values are dropped.
 */
#include "measure/text/filled.h"

namespace measure {

std::string filled(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string result;
    const std::string_view* next = values.begin();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t mark = text.find("{}", at);
        if (mark == std::string_view::npos || next == values.end()) {
            result += text.substr(at);  // a placeholder without a value stays as it is
            break;
        }
        result += text.substr(at, mark - at);
        result += *next++;
        // The search resumes in the text after the mark, so a "{}" inside a value is not filled.
        at = mark + 2;
    }
    return result;
}

}  // namespace measure

#include "measure/text/fixed_number.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace measure {

std::string fixedNumber(double value, int decimals) {
    decimals = std::max(decimals, 0);
    // The largest double has 309 digits before the point; a sign and the point besides.
    std::string text(std::size_t(std::numeric_limits<double>::max_exponent10 + 3 + decimals), '\0');
    const std::to_chars_result written =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(std::size_t(written.ptr - text.data()));
    return text;
}

}  // namespace measure

#pragma once
// Numbers for programs to read (the course's CSV, the chart's SVG): a fixed count of decimals
// after a '.', whatever the process's locale says. A window's toolkit sets that locale from the
// user's, where printf would then write a decimal comma into a CSV's fields; the texts people
// read follow their separators on purpose (amount_text.h).
#include <string>

namespace measure {

// `value` with `decimals` (≥ 0) digits after the '.', no thousands separator, rounded as
// printf's "%.*f" does in the C locale, digit for digit: "inf" and "nan" where it is no number.
std::string fixedNumber(double value, int decimals);

}  // namespace measure

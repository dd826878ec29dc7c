#include "measure/text/amount_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace measure {
namespace {

constexpr int kSignificantDigits = 18;

struct Decimal {
    std::string integer;   // at least one digit
    std::string fraction;  // exactly as many digits as asked for
};

// Adds one to a string of decimal digits, growing it on a carry out of the top digit.
void increment(std::string& digits) {
    // A carry runs leftwards through the nines: "99999" becomes "100000".
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The exact binary value expanded to 18 significant digits, then rounded half up to `decimals`.
// std::to_chars writes digits the same way under every C locale.
Decimal roundedDecimal(double value, std::size_t decimals) {
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, kSignificantDigits - 1);
    const std::string text(buffer, written.ptr);  // "d.ddddddddddddddddde±XX"
    const std::size_t e = text.find('e');
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    const int pointPosition = std::atoi(text.c_str() + e + 1) + 1;  // digits before the point

    std::string integer, fraction;
    if (pointPosition <= 0) {
        integer = "0";
        fraction = std::string(std::size_t(-pointPosition), '0') + digits;
    } else if (std::size_t(pointPosition) >= digits.size()) {
        integer = digits + std::string(std::size_t(pointPosition) - digits.size(), '0');
    } else {
        integer = digits.substr(0, std::size_t(pointPosition));
        fraction = digits.substr(std::size_t(pointPosition));
    }
    fraction.resize(std::max(fraction.size(), decimals + 1), '0');

    std::string kept = integer + fraction.substr(0, decimals);
    if (fraction[decimals] >= '5') increment(kept);
    Decimal result{kept.substr(0, kept.size() - decimals), kept.substr(kept.size() - decimals)};
    const std::size_t firstNonZero = result.integer.find_first_not_of('0');
    result.integer.erase(0, std::min(firstNonZero, result.integer.size() - 1));
    return result;
}

std::string grouped(const std::string& integer, const std::string& thousands) {
    std::string out;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        // Counts the digits still to come, so "1234567" gets separators before the 2 and the 5.
        if (i > 0 && (integer.size() - i) % 3 == 0) out += thousands;
        out += integer[i];
    }
    return out;
}

struct Unit {
    double divisor;
    const char* suffix;
};

// Picks the largest unit the exact value reaches; the rounding comes after the division.
template <std::size_t N>
std::string scaled(double value, const Unit (&units)[N], const Separators& separators) {
    // The units must run from largest to smallest and end with divisor 1, which also takes values
    // below 1 and NaN. 1048575 bytes stay in the 1024 unit and show as 1,024 there, because the
    // unit is chosen before rounding.
    for (const Unit& unit : units)
        if (value >= unit.divisor || unit.divisor == 1)
            return numberText(value / unit.divisor, separators) + unit.suffix;
    return {};
}

// `value` rounded half up to `decimals`, grouped by three, its fraction's trailing zeros dropped.
std::string decimalText(double value, std::size_t decimals, const Separators& separators) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-∞" : "∞";
    const std::string sign = value < 0 ? "-" : "";
    const Decimal decimal = roundedDecimal(std::fabs(value), decimals);
    std::string text = sign + grouped(decimal.integer, separators.thousands);
    std::string fraction = decimal.fraction;
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += separators.decimal + fraction;
    return text;
}

}  // namespace

std::string numberText(double value, const Separators& separators) { return decimalText(value, 2, separators); }

std::string significantText(double value, int digits, const Separators& separators) {
    const double size = std::fabs(value);
    // Decimals down to the `digits`th significant one; none once the whole part has that many.
    const int whole = size > 0 && std::isfinite(size) ? int(std::floor(std::log10(size))) + 1 : 1;
    return decimalText(value, std::size_t(std::clamp(digits - whole, 0, 17)), separators);
}

std::string sizeText(double bytes, const Separators& separators) {
    static const Unit units[] = {
        {1024.0 * 1024 * 1024, " Gバイト"}, {1024.0 * 1024, " Mバイト"}, {1024.0, " Kバイト"}, {1.0, " バイト"}};
    return scaled(bytes, units, separators);
}

std::string timeText(double seconds, const Separators& separators) { return numberText(seconds, separators) + " 秒"; }

std::string rateText(double bitsPerSecond, const Separators& separators) {
    static const Unit units[] = {{1e9, " Gbps"}, {1e6, " Mbps"}, {1e3, " Kbps"}, {1.0, " bps"}};
    return scaled(bitsPerSecond, units, separators);
}

std::string megabytesPerSecondText(double bitsPerSecond, const Separators& separators) {
    return numberText(bitsPerSecond / 8 / 1e6, separators) + " MB/s";
}

std::string rateWithBytesText(double bitsPerSecond, const Separators& separators) {
    return rateText(bitsPerSecond, separators) + " (" + megabytesPerSecondText(bitsPerSecond, separators) + ")";
}

std::string countText(std::uint64_t count, const Separators& separators) {
    return grouped(std::to_string(count), separators.thousands);
}

std::string treeSizeText(std::uint64_t files, double bytes, const Separators& separators) {
    return countText(files, separators) + " ファイル / " + sizeText(bytes, separators);
}

}  // namespace measure

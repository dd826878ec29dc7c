#include <gtest/gtest.h>

#include <clocale>

#include "measure/text/amount_text.h"

using namespace measure;

namespace {

enum class Kind { Size, Time, Rate, Number, TwoDigits };

struct Case {
    Kind kind;
    double value;
    const char* expected;  // with "," for thousands and "." for decimals
};

std::string format(const Case& c, const Separators& s) {
    switch (c.kind) {
    case Kind::Size: return sizeText(c.value, s);
    case Kind::Time: return timeText(c.value, s);
    case Kind::Rate: return rateText(c.value, s);
    case Kind::Number: return numberText(c.value, s);
    case Kind::TwoDigits: return significantText(c.value, 2, s);
    }
    return {};
}

// Swaps "," and "." in an expected text, for the locales that write numbers the other way round.
std::string swapped(std::string text) {
    for (char& c : text) c = c == ',' ? '.' : c == '.' ? ',' : c;
    return text;
}

const Case kCases[] = {
    {Kind::Size, 0, "0 バイト"},
    {Kind::Size, 1023, "1,023 バイト"},
    {Kind::Size, 1024, "1 Kバイト"},
    {Kind::Size, 1536, "1.5 Kバイト"},
    {Kind::Size, 1048575, "1,024 Kバイト"},  // unit chosen on the exact value, rounding after
    {Kind::Size, 1048576, "1 Mバイト"},
    {Kind::Size, 10485760, "10 Mバイト"},
    {Kind::Size, 2500000, "2.38 Mバイト"},
    {Kind::Size, 1073741824, "1 Gバイト"},
    {Kind::Size, 5.0 * 1073741824, "5 Gバイト"},
    {Kind::Size, 1024.0 * 1073741824 * 1000, "1,024,000 Gバイト"},
    {Kind::Time, 0, "0 秒"},
    {Kind::Time, 0.004, "0 秒"},
    {Kind::Time, 0.005, "0.01 秒"},
    {Kind::Time, 1.25, "1.25 秒"},
    {Kind::Time, 1234.5, "1,234.5 秒"},
    {Kind::Time, 0.8, "0.8 秒"},
    {Kind::Rate, 999, "999 bps"},
    {Kind::Rate, 1000, "1 Kbps"},
    {Kind::Rate, 999999999, "1,000 Mbps"},
    {Kind::Rate, 1000000000, "1 Gbps"},
    {Kind::Rate, 104857600, "104.86 Mbps"},
    {Kind::Rate, 0, "0 bps"},
    // Rounding at the second decimal of the 18-digit expansion, half up, with carries.
    {Kind::Number, 0.994999, "0.99"},
    {Kind::Number, 0.995, "0.99"},     // 0.994999999999999996 in 18 digits (17 would give 0.995...)
    {Kind::Number, 0.125, "0.13"},     // exact half: up
    {Kind::Number, 999.995, "1,000"},  // 999.995000000000005: carry into a new integer digit
    {Kind::Number, 2.675, "2.67"},     // 2.67499999999999982
    {Kind::Number, 1.005, "1"},        // 1.00499999999999989: both decimals zero, no separator
    {Kind::Number, 123456789012345678.0, "123,456,789,012,345,680"},
    {Kind::Number, 1e-20, "0"},
    {Kind::Number, 100, "100"},
    {Kind::Number, 1000000, "1,000,000"},
    {Kind::Number, 12.1, "12.1"},
    // Two significant digits at least: a small count per second is not rounded to nothing.
    {Kind::TwoDigits, 0.25, "0.25"},
    {Kind::TwoDigits, 1.0 / 300, "0.0033"},
    {Kind::TwoDigits, 1.94, "1.9"},
    {Kind::TwoDigits, 9.96, "10"},
    {Kind::TwoDigits, 12019.4, "12,019"},
    {Kind::TwoDigits, 0.5, "0.5"},
    {Kind::TwoDigits, 0, "0"},
};

}  // namespace

TEST(AmountText, EdgeCasesWithCommaThousandsAndPointDecimals) {
    const Separators usual{",", "."};
    for (const Case& c : kCases) EXPECT_EQ(format(c, usual), c.expected) << "value " << c.value;
}

TEST(AmountText, EdgeCasesWithTheSeparatorsSwapped) {
    const Separators swappedSeparators{".", ","};
    for (const Case& c : kCases) EXPECT_EQ(format(c, swappedSeparators), swapped(c.expected)) << "value " << c.value;
}

TEST(AmountText, MultiByteSeparatorsStayWhole) {
    const Separators narrowSpace{"\u202f", "\u066b"};  // narrow no-break space, Arabic decimal separator
    EXPECT_EQ(timeText(1234.5, narrowSpace), "1\u202f234\u066b5 秒");
}

TEST(AmountText, DigitsDoNotDependOnTheProcessLocale) {
    // Qt sets the process locale from the environment; printf-style formatting would follow it.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const bool haveOtherLocale =
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || std::setlocale(LC_NUMERIC, "C.UTF-8") != nullptr;
    EXPECT_EQ(timeText(1234.5, Separators{",", "."}), "1,234.5 秒");
    std::setlocale(LC_ALL, before.c_str());
    if (!haveOtherLocale) GTEST_SKIP() << "no second locale installed";
}

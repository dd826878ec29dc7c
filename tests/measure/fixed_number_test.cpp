// Numbers for programs to read, under a locale whose printf would write a decimal comma.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "measure/course/course_csv.h"
#include "measure/text/fixed_number.h"
#include "support/decimal_comma_locale.h"

using namespace measure;

TEST(FixedNumber, ThePointAndNoGroupingUnderADecimalCommaLocale) {
    const testsupport::DecimalCommaLocale german;
    if (!german.active()) GTEST_SKIP() << german.reason();
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale in effect has no decimal comma";

    constexpr double kLargest = std::numeric_limits<double>::max();
    const struct Case {
        double value;
        int decimals;
        std::string expected;
    } cases[] = {
        {0.005601227, 9, "0.005601227"},
        {0, 9, "0.000000000"},
        {1234567.5, 0, "1234568"},  // no thousands separator, and an exact half to even, as printf
        {2.5, 0, "2"},
        {0.25, 1, "0.2"},
        {0.35, 1, "0.3"},  // rounded from the double's exact value, 0.34999…
        {-0.04, 1, "-0.0"},
        {1e21, 0, "1000000000000000000000"},  // never an exponent
        {std::numeric_limits<double>::infinity(), 1, "inf"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixedNumber(c.value, c.decimals), c.expected) << c.value;
    // All 309 digits of the largest double, and its decimals.
    const std::string largest = fixedNumber(kLargest, 2);
    EXPECT_EQ(largest.size(), 309u + 3u);
    EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
    EXPECT_EQ(largest.substr(309), ".00");
}

// The course's CSV keeps three fields a row, whatever the locale.
TEST(FixedNumber, TheCourseCsvUnderADecimalCommaLocale) {
    const testsupport::DecimalCommaLocale german;
    if (!german.active()) GTEST_SKIP() << german.reason();
    EXPECT_EQ(courseCsv({{0, 0}, {0.005601227, 1048576}, {1.5, 3 << 20}}),
              "seconds,bytes,bits_per_second\r\n"
              "0.000000000,0,0\r\n"
              "0.005601227,1048576,1497637571\r\n"
              "1.500000000,3145728,11226733\r\n");
}

/*
 * Fixes the rounding, formatting and parsing rules for amounts of money. Rounding is the base: the
 * expected texts of the formatters are those of an amount already rounded half away from zero,
 * with no negative zero. Parsing comes in two strengths, one that refuses anything but a complete
 * finite number and one that picks the usable characters out of typed text.
 */
#include "core/utils/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kivora::Money;

TEST(MoneyTest, RoundsHalfAwayFromZeroAsTheAmountReads)
{
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    // Ties are judged on the decimal digits a person reads, so 2.675 with two decimals gives 2.68.
    // The row 0.49999999999999994 catches the shortcut of adding 0.5 and flooring, because that
    // sum is already 1.0 in binary. Just under 2^52 a double can still hold a half; past 2^53 the
    // literal ending in 993 is itself stored as 992 and has to come back unchanged.
    const Case cases[] = {
        { 0.5, 0, 1.0 },
        { -0.5, 0, -1.0 },
        { 2.5, 0, 3.0 },
        { 1234567.5, 0, 1234568.0 },
        { 1234567.4, 0, 1234567.0 },
        { 2.675, 2, 2.68 }, // binary value is 2.67499999...
        { 1.005, 2, 1.01 },
        { -1.005, 2, -1.01 },
        { 0.004, 2, 0.0 },
        { 0.005, 2, 0.01 },
        { 999.995, 2, 1000.0 },
        { 12.0, 2, 12.0 },
        { 1e-9, 0, 0.0 },
        // Whole shillings: the values either side of a half, and where every value is whole.
        { 2.4999999999999996, 0, 2.0 },
        { 0.49999999999999994, 0, 0.0 },
        { -2.5000000000000004, 0, -3.0 },
        { 4503599627370495.5, 0, 4503599627370496.0 },
        { 9007199254740993.0, 0, 9007199254740992.0 },
        { 1e300, 0, 1e300 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Money::round(c.value, c.decimals), c.expected)
            << c.value << " @" << c.decimals;
    // Comparison treats -0.0 and 0.0 as equal, so only the sign bit can reveal a negative zero.
    EXPECT_FALSE(std::signbit(Money::round(-0.3))); // no "-0"
    EXPECT_EQ(Money::round(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(Money::round(std::numeric_limits<double>::infinity()), 0.0);
}

TEST(MoneyTest, FormatsInTheCLocale)
{
    EXPECT_EQ(Money::fixed(1250, 2), "1250.00");
    EXPECT_EQ(Money::fixed(-300.5, 2), "-300.50");
    EXPECT_EQ(Money::fixed(2.675, 2), "2.68");
    EXPECT_EQ(Money::fixed(-0.001, 2), "0.00"); // no "-0.00"
    EXPECT_EQ(Money::fixed(1234567.6, 0), "1234568");
    // Rounding comes before the commas: 1234567.6 becomes 1234568 and then "1,234,568".
    EXPECT_EQ(Money::grouped(1234567.6), "1,234,568");
    EXPECT_EQ(Money::grouped(999), "999");
    EXPECT_EQ(Money::grouped(1000), "1,000");
    EXPECT_EQ(Money::grouped(-1250.5, 2), "-1,250.50");
    EXPECT_EQ(Money::grouped(0), "0");

    // numberText drops a zero fraction, while doubleText keeps ".0" so that the text still shows a
    // double.
    EXPECT_EQ(Money::numberText(1500), "1500");
    EXPECT_EQ(Money::numberText(1500.5), "1500.5");
    EXPECT_EQ(Money::numberText(0.1), "0.1");
    EXPECT_EQ(Money::numberText(std::nan("")), "0");
    EXPECT_EQ(Money::doubleText(1500), "1500.0");
    EXPECT_EQ(Money::doubleText(-2), "-2.0");
    EXPECT_EQ(Money::doubleText(12.25), "12.25");
}

TEST(MoneyTest, CompactAmountsKeepADecimalWhereTheyWouldMisstate)
{
    struct Case {
        double amount;
        const char* shown;
    };
    // Below 100K one decimal is kept unless it is zero: 9720 is 9.72 thousand, shown as "9.7K".
    // From 100K on the thousands are whole, so 250400 shows "250K".
    const Case cases[] = {
        { 850, "850" },
        { 1'500, "1.5K" },
        { 3'000, "3K" },
        { 3'500, "3.5K" }, // not "4K"
        { 7'500, "7.5K" }, // not "8K"
        { 9'720, "9.7K" }, // not "10K"
        { 99'950, "100K" }, // rounds up into the whole thousands, no "100.0K"
        { 100'000, "100K" },
        { 250'400, "250K" },
        { 1'234'567, "1.2M" },
        { -3'500, "-3.5K" },
        { -0.2, "0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Money::compact(c.amount), QString::fromLatin1(c.shown)) << c.amount;
}

TEST(MoneyTest, ParsesOnlyFiniteDecimalText)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        { "1500", 1500.0 }, { " 12.5 ", 12.5 }, { "-40", -40.0 }, { "+7", 7.0 }, { ".5", 0.5 },
        { "1e3", 1000.0 }, { "", std::nullopt }, { "abc", std::nullopt }, { "1,500", std::nullopt },
        { "1.2.3", std::nullopt }, { "12abc", std::nullopt }, { "nan", std::nullopt },
        { "NaN", std::nullopt }, { "inf", std::nullopt }, { "-Infinity", std::nullopt },
        { "1e400", std::nullopt }, { "--1", std::nullopt }, { ".", std::nullopt },
        { "0x10", std::nullopt }, { "١٢", std::nullopt }, // digits of another script
    };
    for (const auto& c : cases)
        EXPECT_EQ(Money::parseFinite(QString::fromUtf8(c.text)), c.expected) << c.text;

    // Letters, spaces and commas are skipped, which leaves "1500.50" to parse; text without digits
    // gives 0.0.
    EXPECT_EQ(Money::parseTyped(u"TSh 1,500.50"), 1500.5);
    EXPECT_EQ(Money::parseTyped(u"abc"), 0.0);
    EXPECT_EQ(Money::parseTyped(u"-40"), 40.0); // the sign is not a typed character
    EXPECT_EQ(Money::finiteOr(std::nan(""), 3.0), 3.0);
}

/*
 * Pins the text that formatCurrency and formatPercent give for one shared table of numbers:
 * currency as whole units after "TZS " with commas between thousands, percent with one decimal and
 * no grouping.
 */
#include "features/reports/domain/report_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace kivora {
namespace {

TEST(ReportFormat, CurrencyAndPercent)
{
    const struct {
        double input;
        const char* currency;
        const char* percent;
    } cases[] = {
        { 0, "TZS 0", "0.0%" },
        { 999, "TZS 999", "999.0%" },
        { 1000, "TZS 1,000", "1000.0%" },
        { 1234567.4, "TZS 1,234,567", "1234567.4%" },
        { 999999.6, "TZS 1,000,000", "999999.6%" },
        { -1234.6, "TZS -1,235", "-1234.6%" },
        { 33.333, "TZS 33", "33.3%" },
        // Halves go away from zero, on both sides.
        { 2.5, "TZS 3", "2.5%" },
        { -2.5, "TZS -3", "-2.5%" },
        { 0.05, "TZS 0", "0.1%" },
        { -0.05, "TZS 0", "-0.1%" },
        // Nothing rounds to a signed zero.
        { -0.4, "TZS 0", "-0.4%" },
        { -0.04, "TZS 0", "0.0%" },
        { 1e12, "TZS 1,000,000,000,000", "1000000000000.0%" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatCurrency(c.input), QString::fromUtf8(c.currency));
        EXPECT_EQ(formatPercent(c.input), QString::fromUtf8(c.percent));
    }
}

TEST(ReportFormat, NotANumberWritesZero)
{
    // Each formatter is tried with one value that is not finite, NaN here and infinity on the next
    // line. The text must be the plain zero form, with no "nan" or "inf" in it.
    EXPECT_EQ(formatCurrency(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("TZS 0"));
    EXPECT_EQ(formatPercent(std::numeric_limits<double>::infinity()), QStringLiteral("0.0%"));
}

} // namespace
} // namespace kivora

/*
 * Pins down how invoice and quote numbers are put together and how many recurring billing periods
 * are due. Dates are passed in explicitly wherever a result depends on them, so the outcome does
 * not change with the day of the run.
 */
#include "features/invoice/data/invoice_number_generator.h"
#include "features/invoice/data/recurring_billing_calculator.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

QDateTime at(int y, int m, int d, int h = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

TEST(InvoiceNumberGenerator, PrefixMonthAndEightHexCharacters)
{
    const QString quote = InvoiceNumberGenerator::create(true, at(2026, 1, 5));
    EXPECT_TRUE(quote.startsWith(QStringLiteral("QUO-202601-"))) << quote.toStdString();
    // 3 letters, 6 digits of year and month, 8 hex characters and 2 dashes make 19.
    EXPECT_EQ(quote.size(), 19);
    const QString invoice = InvoiceNumberGenerator::create(false, at(2025, 11, 20));
    EXPECT_TRUE(invoice.startsWith(QStringLiteral("INV-202511-")));
    const QRegularExpression tail(QStringLiteral("^[0-9A-F]{8}$"));
    // The tail varies, so one draw could miss a bad character; mid(11) skips the prefix, month and
    // dashes.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(tail.match(InvoiceNumberGenerator::create().mid(11)).hasMatch());
    EXPECT_NE(InvoiceNumberGenerator::create(), InvoiceNumberGenerator::create());
}

TEST(RecurringBillingCalculator, AddCyclesRollsPastTheMonthEnd)
{
    using C = RecurringBillingCalculator;
    // 31 February 2025 does not exist and runs 3 days over into 3 March; in leap year 2024 it is 2
    // days. The monthly step also drops the 15:00, while the weekly one keeps its hour.
    EXPECT_EQ(C::addCycles(at(2025, 1, 31, 15), QStringLiteral("monthly"), 1), at(2025, 3, 3));
    EXPECT_EQ(C::addCycles(at(2025, 1, 31), QStringLiteral("monthly"), 12), at(2026, 1, 31));
    EXPECT_EQ(C::addCycles(at(2024, 1, 31), QStringLiteral("monthly"), 1), at(2024, 3, 2));
    EXPECT_EQ(C::addCycles(at(2025, 1, 10, 9), QStringLiteral("weekly"), 2), at(2025, 1, 24, 9));
    EXPECT_EQ(C::monthsBetween(at(2025, 3, 15), at(2025, 4, 14)), 0);
    EXPECT_EQ(C::monthsBetween(at(2025, 3, 15), at(2025, 4, 15)), 1);
    // Reversed dates give 0, not a negative count.
    EXPECT_EQ(C::monthsBetween(at(2025, 4, 15), at(2025, 3, 15)), 0);
}

TEST(RecurringBillingCalculator, PeriodsDue)
{
    struct Case {
        const char* cycle;
        std::optional<QDateTime> last;
        double quantity;
        QDateTime now;
        int expected;
    };
    const QDateTime now = at(2025, 6, 1, 12);
    // The result stays between 1 and 24: 2015 to 2025 is over 120 months yet gives 24, and 5000
    // prepaid periods still give 1.
    const Case cases[] = {
        { "monthly", std::nullopt, 5, now, 1 },
        { "monthly", at(2025, 1, 10), 1, at(2025, 4, 15), 3 },
        { "monthly", at(2025, 1, 10), 1, at(2025, 2, 5), 1 },
        { "monthly", at(2025, 1, 10), 3, at(2025, 4, 9), 1 },
        { "weekly", now.addDays(-20), 1, now, 2 },
        { "monthly", at(2025, 1, 10), 0, at(2025, 3, 10), 2 }, // 0 counts as one period paid
        { "monthly", at(2025, 1, 10), 0.4, at(2025, 3, 10), 2 },
        { "monthly", at(2025, 1, 10), 2.5, at(2025, 4, 10), 1 }, // 2.5 rounds to 3
        { "monthly", at(2015, 1, 10), 1, now, 24 },
        { "monthly", at(2025, 1, 10), 5000, now, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecurringBillingCalculator::periodsDue(
                      QString::fromLatin1(c.cycle), c.last, c.quantity, c.now),
            c.expected)
            << c.cycle << " " << (c.last ? c.last->toString().toStdString() : "none") << " q="
            << c.quantity;
}

} // namespace

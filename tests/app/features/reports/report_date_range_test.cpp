/*
 * Checks ReportDateRange from three sides: the bounds built for a period, the test for whether a
 * date belongs to a range, and the label texts. Bounds and membership run as parameterized tests,
 * where a table of named cases feeds one short body; labels use plain tests. Each call to
 * forPeriod gets a fixed "now" instead of reading the clock, so results don't depend on the day of
 * the run. Dates are built in local time, apart from one UTC case that checks the conversion to a
 * local day.
 */
#include "features/reports/domain/report_date_range.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// The time defaults to midnight, so at(2026, 12, 16) is the very start of that day, as the
// expected range starts need.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

// One row: `now` goes in, `start` and `end` are the exact bounds expected back.
struct PeriodCase {
    const char* name;
    ReportPeriod period;
    QDateTime now;
    QDateTime start;
    QDateTime end;
};

class ForPeriodTest : public ::testing::TestWithParam<PeriodCase> { };

TEST_P(ForPeriodTest, BuildsTheRangeOfThePeriod)
{
    const PeriodCase& c = GetParam();
    const ReportDateRange range = ReportDateRange::forPeriod(c.period, c.now);
    // QDateTime compares to the millisecond, but Qt::ISODate prints whole seconds. An end of
    // 23:59:59.999 would fail against 23:59:59 while both look alike in the message.
    EXPECT_EQ(range.start(), c.start) << range.start().toString(Qt::ISODate).toStdString();
    EXPECT_EQ(range.end(), c.end) << range.end().toString(Qt::ISODate).toStdString();
    EXPECT_EQ(range.period(), c.period);
}

const QDateTime kWed = at(2026, 12, 16, 14, 30, 5);

// Periods still running end at `now` itself; only lastMonth ends at 23:59:59 of its final day.
// Weeks start on Monday, so Sunday 20 December still belongs to the week of the 14th, and 2
// January 2027 reaches back to 28 December 2026. Quarters start in months 1, 4, 7 and 10: 31 March
// gives 1 January, 1 April gives itself. The lambda turns `name` into the test name, so names must
// be unique within the suite and free of spaces.
INSTANTIATE_TEST_SUITE_P(Periods, ForPeriodTest,
    ::testing::Values(
        PeriodCase { "today", ReportPeriod::today, kWed, at(2026, 12, 16), kWed },
        PeriodCase { "weekOnWednesday", ReportPeriod::thisWeek, kWed, at(2026, 12, 14), kWed },
        PeriodCase { "weekOnMonday", ReportPeriod::thisWeek, at(2026, 12, 14, 0, 0, 1),
            at(2026, 12, 14), at(2026, 12, 14, 0, 0, 1) },
        PeriodCase { "weekOnSunday", ReportPeriod::thisWeek, at(2026, 12, 20, 23, 59),
            at(2026, 12, 14), at(2026, 12, 20, 23, 59) },
        PeriodCase { "weekAcrossYearEnd", ReportPeriod::thisWeek, at(2027, 1, 2, 9),
            at(2026, 12, 28), at(2027, 1, 2, 9) },
        PeriodCase { "month", ReportPeriod::thisMonth, kWed, at(2026, 12, 1), kWed },
        PeriodCase { "lastMonthInJanuary", ReportPeriod::lastMonth, at(2025, 1, 15, 10),
            at(2024, 12, 1), at(2024, 12, 31, 23, 59, 59) },
        PeriodCase { "lastMonthInLeapMarch", ReportPeriod::lastMonth, at(2024, 3, 31, 10),
            at(2024, 2, 1), at(2024, 2, 29, 23, 59, 59) },
        PeriodCase { "lastMonthInPlainMarch", ReportPeriod::lastMonth, at(2025, 3, 1),
            at(2025, 2, 1), at(2025, 2, 28, 23, 59, 59) },
        PeriodCase { "quarterInMarch", ReportPeriod::thisQuarter, at(2026, 3, 31, 8),
            at(2026, 1, 1), at(2026, 3, 31, 8) },
        PeriodCase { "quarterInApril", ReportPeriod::thisQuarter, at(2026, 4, 1, 8),
            at(2026, 4, 1), at(2026, 4, 1, 8) },
        PeriodCase { "quarterInDecember", ReportPeriod::thisQuarter, kWed, at(2026, 10, 1),
            kWed },
        PeriodCase { "year", ReportPeriod::thisYear, kWed, at(2026, 1, 1), kWed },
        PeriodCase { "customStartsAsThisMonth", ReportPeriod::custom, kWed, at(2026, 12, 1),
            kWed }),
    [](const auto& p) { return std::string(p.param.name); });

struct ContainsCase {
    const char* name;
    ReportDateRange range;
    QDateTime date;
    bool contained;
};

class ContainsTest : public ::testing::TestWithParam<ContainsCase> { };

TEST_P(ContainsTest, GoesByLocalCalendarDay)
{
    const ContainsCase& c = GetParam();
    EXPECT_EQ(c.range.contains(c.date), c.contained);
}

// Covers 1 January 00:00:00 to 31 January 23:59:59, 2025.
const ReportDateRange kLastMonth
    = ReportDateRange::forPeriod(ReportPeriod::lastMonth, at(2025, 2, 10, 12));
// Both bounds are the same midnight, so 22:15 that day is inside only if whole days are compared,
// not times.
const ReportDateRange kOneDay(at(2025, 3, 1), at(2025, 3, 1), ReportPeriod::custom);
// The 5th lies between these two dates, yet must be rejected: bounds are not swapped when start is
// after end.
const ReportDateRange kReversed(at(2025, 3, 10), at(2025, 3, 1), ReportPeriod::custom);
const ReportDateRange kToday = ReportDateRange::forPeriod(ReportPeriod::today, at(2025, 3, 5, 9));

// The UTC case holds only where local time is at least 1.5 hours ahead of UTC; in a UTC zone the
// date would stay on the 4th and the expectation would fail.
INSTANTIATE_TEST_SUITE_P(Days, ContainsTest,
    ::testing::Values(ContainsCase { "endDayLate", kLastMonth, at(2025, 1, 31, 23, 59), true },
        ContainsCase { "startDayMidnight", kLastMonth, at(2025, 1, 1), true },
        ContainsCase { "dayAfterEnd", kLastMonth, at(2025, 2, 1), false },
        ContainsCase { "dayBeforeStart", kLastMonth, at(2024, 12, 31, 23, 59, 59), false },
        ContainsCase { "oneDayRangeEvening", kOneDay, at(2025, 3, 1, 22, 15), true },
        ContainsCase { "oneDayRangeNextDay", kOneDay, at(2025, 3, 2), false },
        ContainsCase { "reversedRange", kReversed, at(2025, 3, 5), false },
        // A record made later on the selection day stays inside although end is earlier.
        ContainsCase { "laterSameDay", kToday, at(2025, 3, 5, 23), true },
        // 22:30 UTC on the 4th is 01:30 on the 5th in Dar es Salaam.
        ContainsCase { "utcTimeReadAsLocalDay", kToday,
            QDateTime(QDate(2025, 3, 4), QTime(22, 30), Qt::UTC), true },
        ContainsCase { "invalidDate", kToday, QDateTime(), false }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReportDateRangeLabel, NamedPeriodsInBothLanguages)
{
    // `custom` is left out of the table because its label is made from the dates, not a fixed
    // text.
    const struct {
        ReportPeriod period;
        const char* en;
        const char* sw;
        const char* text;
    } cases[] = {
        { ReportPeriod::today, "Today", "Leo", "ReportPeriod.today" },
        { ReportPeriod::thisWeek, "This Week", "Wiki hii", "ReportPeriod.thisWeek" },
        { ReportPeriod::thisMonth, "This Month", "Mwezi huu", "ReportPeriod.thisMonth" },
        { ReportPeriod::lastMonth, "Last Month", "Mwezi uliopita", "ReportPeriod.lastMonth" },
        { ReportPeriod::thisQuarter, "This Quarter", "Robo hii", "ReportPeriod.thisQuarter" },
        { ReportPeriod::thisYear, "This Year", "Mwaka huu", "ReportPeriod.thisYear" },
    };
    for (const auto& c : cases) {
        const ReportDateRange range = ReportDateRange::forPeriod(c.period, at(2026, 12, 17, 9));
        EXPECT_EQ(range.label(), QString::fromUtf8(c.en));
        EXPECT_EQ(range.labelSw(), QString::fromUtf8(c.sw));
        EXPECT_EQ(reportPeriodText(c.period), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(reportPeriodText(ReportPeriod::custom), QStringLiteral("ReportPeriod.custom"));
}

TEST(ReportDateRangeLabel, CustomShowsBothDatesWithEnDash)
{
    const ReportDateRange january(at(2025, 1, 1), at(2025, 1, 31), ReportPeriod::custom);
    // Day comes before month and neither is zero-padded.
    EXPECT_EQ(january.label(), QString::fromUtf8("1/1/2025 \u2013 31/1/2025"));
    EXPECT_EQ(january.labelSw(), january.label());

    const ReportDateRange spring(at(2025, 3, 5), at(2025, 4, 12, 18), ReportPeriod::custom);
    // The 18:00 in the end date must leave no trace in the label.
    EXPECT_EQ(spring.label(), QString::fromUtf8("5/3/2025 \u2013 12/4/2025"));

    // The custom chip before any pick: first of the month to today.
    EXPECT_EQ(ReportDateRange::forPeriod(ReportPeriod::custom, at(2026, 12, 17, 10)).label(),
        QString::fromUtf8("1/12/2026 \u2013 17/12/2026"));
}

} // namespace
} // namespace kivora

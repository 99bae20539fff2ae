/*
 * Checks how timestamps and date-times turn into each other and into text. A timestamp is held as
 * whole seconds plus a nanosecond part from 0 up to one second, and the tests go from milliseconds
 * to that form and back. Values of mixed type are then accepted or refused as times, and ISO texts
 * are read and written in local time and in UTC. The expected local texts hold only in the UTC+3
 * zone named below, so running under another zone breaks several of them.
 */
#include "core/platform/cloud_timestamp.h"

#include <gtest/gtest.h>

using kivora::CloudTime;
using kivora::CloudTimestamp;

// The test runs with TZ=Africa/Dar_es_Salaam (UTC+3, no daylight saving).

TEST(CloudTimestampTest, ConvertsToAndFromEpochMilliseconds)
{
    struct Case {
        qint64 millis;
        qint64 seconds;
        qint32 nanos;
    };
    // Seconds are rounded down, not toward zero: -1500 ms becomes -2 s plus 500,000,000 ns, and
    // adding them up gives -1.5 s again.
    const Case cases[] = {
        { 0, 0, 0 },
        { 1741132800123, 1741132800, 123'000'000 },
        { -1, -1, 999'000'000 }, // before the epoch the nanoseconds stay positive
        { -1500, -2, 500'000'000 },
    };
    for (const auto& c : cases) {
        const auto ts = CloudTimestamp::fromMillis(c.millis);
        EXPECT_EQ(ts.seconds(), c.seconds) << c.millis;
        EXPECT_EQ(ts.nanoseconds(), c.nanos) << c.millis;
        EXPECT_EQ(ts.toMillis(), c.millis);
    }
    // Nanoseconds beyond one second are carried over: 5 s + 1,500,000,000 ns equals 6 s +
    // 500,000,000 ns.
    EXPECT_EQ(CloudTimestamp(5, 1'500'000'000), CloudTimestamp(6, 500'000'000));
    EXPECT_LT(CloudTimestamp(5, 0), CloudTimestamp(5, 1));

    const QVariant held = CloudTimestamp(7, 8).toVariant();
    EXPECT_EQ(CloudTimestamp::fromVariant(held), CloudTimestamp(7, 8));
    // A bare number is not taken for a timestamp, since its unit would be a guess.
    EXPECT_EQ(CloudTimestamp::fromVariant(qlonglong(7000)), std::nullopt);
}

TEST(CloudTimestampTest, TimeValuesAreTimestampsAndDateTimesOnly)
{
    const auto ts = CloudTimestamp::fromMillis(1741132800000); // 2025-03-05 03:00 local
    EXPECT_EQ(CloudTime::fromTimeValue(ts.toVariant())->toMSecsSinceEpoch(), 1741132800000);
    const QDateTime dt(QDate(2025, 3, 5), QTime(10, 0));
    EXPECT_EQ(CloudTime::fromTimeValue(dt), dt);
    // The same instant as above, but given as a plain number, then as text, then as an invalid
    // date-time: all three yield no value.
    EXPECT_EQ(CloudTime::fromTimeValue(qlonglong(1741132800000)), std::nullopt);
    EXPECT_EQ(CloudTime::fromTimeValue(QString("2025-03-05")), std::nullopt);
    EXPECT_EQ(CloudTime::fromTimeValue(QDateTime()), std::nullopt);
}

TEST(CloudTimestampTest, ParsesIsoTextForms)
{
    // In UTC+3 this is 11:30:15.250 UTC, the time used in the rows with a Z.
    const QDateTime local(QDate(2025, 3, 5), QTime(14, 30, 15, 250), Qt::LocalTime);
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // Text without an offset is local time; a Z or an offset gives a UTC result. Outer blanks are
    // dropped, digits past the millisecond are cut (.250123 becomes .250), and a comma or a small
    // z also passes. Impossible dates, trailing words and bare milliseconds are refused.
    const Case cases[] = {
        { "2025-03-05", QDateTime(QDate(2025, 3, 5), QTime(0, 0), Qt::LocalTime) },
        { "20250305", QDateTime(QDate(2025, 3, 5), QTime(0, 0), Qt::LocalTime) },
        { "2025-03-05T14:30:15.250", local },
        { "2025-03-05 14:30:15.250", local },
        { " 2025-03-05 14:30:15.250123 ", local },
        { "2025-03-05T14:30", QDateTime(QDate(2025, 3, 5), QTime(14, 30), Qt::LocalTime) },
        { "2025-03-05T11:30:15.250Z", local.toUTC() },
        { "2025-03-05T14:30:15.250+03:00", local.toUTC() },
        { "2025-03-05T14:30:15.250+0300", local.toUTC() },
        { "2025-03-05T11:30:15,25z", local.toUTC() },
        { "", std::nullopt },
        { "5 Mar 2025", std::nullopt },
        { "2025-02-30", std::nullopt },
        { "2025-13-01", std::nullopt },
        { "2025-03-05T25:00", std::nullopt },
        { "2025-03-05T10:00:00 extra", std::nullopt },
        { "2025-03-05X10:00", std::nullopt },
        { "1741132800000", std::nullopt },
    };
    for (const auto& c : cases) {
        const auto got = CloudTime::parseIsoText(QString::fromLatin1(c.text));
        // Asserted so that both optionals are known to be filled before they are read below.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.text;
            // A local and a UTC date-time can be the same instant, so the milliseconds alone would
            // not show a wrong time spec.
            EXPECT_EQ(got->timeSpec(), c.expected->timeSpec()) << c.text;
        }
    }
}

TEST(CloudTimestampTest, WritesIsoTexts)
{
    const QDateTime local(QDate(2025, 3, 5), QTime(9, 5, 7, 42), Qt::LocalTime);
    EXPECT_EQ(CloudTime::isoText(local), "2025-03-05T09:05:07.042");
    EXPECT_EQ(CloudTime::isoText(local.toUTC()), "2025-03-05T06:05:07.042Z");
    // 42,123,000 ns are 42.123 ms, so the text needs six fraction digits, .042123, which a
    // date-time in milliseconds could not supply.
    const auto ts = CloudTimestamp(CloudTimestamp::fromDateTime(local).seconds(), 42'123'000);
    EXPECT_EQ(CloudTime::isoLocalText(ts), "2025-03-05T09:05:07.042123");
    // Half past midnight local is 21:30 UTC on the 4th, so a date taken from UTC would be a day
    // early.
    EXPECT_EQ(CloudTime::localDateText(
                  CloudTimestamp::fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(0, 30)))),
        "2025-03-05");
}

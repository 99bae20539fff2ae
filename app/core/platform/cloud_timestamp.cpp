/*
 * Keeps an instant as seconds plus a non-negative nanosecond part, and converts it to and from
 * milliseconds, local date-times and ISO text. Conversions into a timestamp go through the
 * two-argument constructor, which carries excess nanoseconds into the seconds, so the other
 * methods can rely on that range. Parsing walks a small cursor over the text from left to right
 * and gives nothing at the first part that does not fit. Formatting shares one helper that prints
 * date-time fields as they stand, so callers choose the zone first.
 */
#include "core/platform/cloud_timestamp.h"

namespace kivora {

namespace {

constexpr qint64 kNanosPerSecond = 1'000'000'000;

// Floor division, so that times before the epoch keep 0 <= nanoseconds < 1e9.
qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division truncates toward zero, so a remainder with operands of opposite sign needs one
    // step down: -1 / 1000 gives 0 with remainder -1, and the result becomes -1.
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

QString pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Prints the clock fields without converting them or marking a zone.
QString dateTimeText(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return pad(d.year(), 4) + u'-' + pad(d.month(), 2) + u'-' + pad(d.day(), 2) + u'T'
        + pad(t.hour(), 2) + u':' + pad(t.minute(), 2) + u':' + pad(t.second(), 2) + u'.'
        + pad(t.msec(), 3);
}

// A small cursor over the text being parsed.
struct Cursor {
    QStringView s;
    qsizetype i = 0;

    bool atEnd() const { return i >= s.size(); }
    QChar peek() const { return atEnd() ? QChar() : s[i]; }
    // Moves on only when the character matches, so a failed call can be followed by a try for
    // another one. At the end peek() gives a null character, which matches none of the separators
    // tried here.
    bool take(QChar c)
    {
        if (peek() == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Exactly n digits.
    std::optional<int> digits(int n)
    {
        if (i + n > s.size())
            return std::nullopt;
        int v = 0;
        for (int k = 0; k < n; ++k) {
            const QChar c = s[i + k];
            if (c < u'0' || c > u'9')
                return std::nullopt;
            v = v * 10 + (c.unicode() - u'0');
        }
        // The position moves only after all n digits were read; a failure leaves the cursor where
        // it was.
        i += n;
        return v;
    }
    bool digitNext() const { return !atEnd() && s[i] >= u'0' && s[i] <= u'9'; }
};

} // namespace

CloudTimestamp::CloudTimestamp(qint64 seconds, qint64 nanoseconds)
{
    // For (0, -1) the carry is -1, which gives -1 seconds and 999,999,999 nanoseconds. Both fields
    // must use the same floor division or the instant would shift.
    seconds_ = seconds + floorDiv(nanoseconds, kNanosPerSecond);
    nanoseconds_ = static_cast<qint32>(
        nanoseconds - floorDiv(nanoseconds, kNanosPerSecond) * kNanosPerSecond);
}

CloudTimestamp CloudTimestamp::fromMillis(qint64 epochMillis)
{
    // For -1500 ms the floor is -2 s, and the remaining 500 ms become 500,000,000 ns; toMillis()
    // turns that back into -1500.
    return CloudTimestamp(floorDiv(epochMillis, 1000),
        (epochMillis - floorDiv(epochMillis, 1000) * 1000) * 1'000'000);
}

CloudTimestamp CloudTimestamp::fromDateTime(const QDateTime& dateTime)
{
    return fromMillis(dateTime.toMSecsSinceEpoch());
}

qint64 CloudTimestamp::toMillis() const
{
    return seconds_ * 1000 + nanoseconds_ / 1'000'000;
}

QDateTime CloudTimestamp::toLocalDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(toMillis(), Qt::LocalTime);
}

QString CloudTimestamp::toString() const
{
    return QStringLiteral("Timestamp(seconds=%1, nanoseconds=%2)").arg(seconds_).arg(nanoseconds_);
}

std::optional<CloudTimestamp> CloudTimestamp::fromVariant(const QVariant& value)
{
    // The type must match exactly; a value that could merely be converted is not taken for a
    // timestamp.
    if (value.metaType() == QMetaType::fromType<CloudTimestamp>())
        return value.value<CloudTimestamp>();
    return std::nullopt;
}

std::optional<QDateTime> CloudTime::fromTimeValue(const QVariant& value)
{
    if (const auto ts = CloudTimestamp::fromVariant(value))
        return ts->toLocalDateTime();
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

std::optional<QDateTime> CloudTime::parseIsoText(const QString& text)
{
    Cursor c { QStringView(text).trimmed() };
    if (c.s.isEmpty())
        return std::nullopt;

    const auto year = c.digits(4);
    if (!year)
        return std::nullopt;
    // The first separator decides the form: "2024-05-01" must then have its second dash, while
    // "20240501" has none.
    const bool extended = c.take(u'-');
    const auto month = c.digits(2);
    if (!month || (extended && !c.take(u'-')))
        return std::nullopt;
    const auto day = c.digits(2);
    if (!day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    if (c.atEnd())
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);

    if (!c.take(u'T') && !c.take(u't') && !c.take(u' '))
        return std::nullopt;
    const auto hour = c.digits(2);
    if (!hour)
        return std::nullopt;
    int minute = 0;
    int second = 0;
    int msec = 0;
    const bool colon = c.take(u':');
    // An hour alone is accepted, so "T14" means 14:00. With a colon after the hour minutes must
    // follow, and the same style is expected before the seconds: "14:30:15" or "143015".
    if (colon || c.digitNext()) {
        const auto m = c.digits(2);
        if (!m)
            return std::nullopt;
        minute = *m;
        if ((colon && c.take(u':')) || (!colon && c.digitNext())) {
            const auto sec = c.digits(2);
            if (!sec)
                return std::nullopt;
            second = *sec;
            if (c.take(u'.') || c.take(u',')) {
                if (!c.digitNext())
                    return std::nullopt;
                // The first digit counts hundreds of milliseconds, so ".5" gives 500. After three
                // digits the scale is 0, so ".1239" gives 123 and the further digits are consumed
                // without effect.
                int scale = 100;
                while (c.digitNext()) {
                    msec += (c.s[c.i].unicode() - u'0') * scale;
                    scale /= 10;
                    ++c.i;
                }
            }
        }
    }
    // Range checks for the clock fields are left to QTime, so an hour of 24 or a minute of 60 is
    // rejected here.
    const QTime time(*hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;

    if (c.atEnd())
        return QDateTime(date, time, Qt::LocalTime);

    int offsetSeconds = 0;
    if (c.take(u'Z') || c.take(u'z')) {
        offsetSeconds = 0;
    } else {
        const QChar sign = c.peek();
        if (sign != u'+' && sign != u'-')
            return std::nullopt;
        ++c.i;
        const auto oh = c.digits(2);
        if (!oh || *oh > 23)
            return std::nullopt;
        int om = 0;
        if (c.take(u':') || c.digitNext()) {
            const auto m = c.digits(2);
            if (!m || *m > 59)
                return std::nullopt;
            om = *m;
        }
        offsetSeconds = (*oh * 3600 + om * 60) * (sign == u'-' ? -1 : 1);
    }
    // Text left over after the zone makes the whole input invalid.
    if (!c.atEnd())
        return std::nullopt;
    QDateTime utc(date, time, Qt::UTC);
    // The fields were read as if they were UTC, so the offset is taken away: 12:00+03:00 has an
    // offset of 10800 seconds and becomes 09:00 UTC.
    return utc.addSecs(-offsetSeconds);
}

QString CloudTime::isoText(const QDateTime& dateTime)
{
    if (dateTime.timeSpec() == Qt::UTC)
        return dateTimeText(dateTime) + u'Z';
    // A date-time with another zone or a fixed offset is converted to local time first, since the
    // text will carry no zone.
    return dateTimeText(dateTime.toLocalTime());
}

QString CloudTime::isoLocalText(const CloudTimestamp& timestamp)
{
    QString text = dateTimeText(timestamp.toLocalDateTime());
    // The milliseconds are already in the text, so only the next three digits are added:
    // 123,456,789 ns gives 456, and the fraction reads ".123456". Padding keeps 7 microseconds as
    // "007".
    const int micros = (timestamp.nanoseconds() / 1000) % 1000;
    if (micros != 0)
        text += pad(micros, 3);
    return text;
}

QString CloudTime::localDateText(const CloudTimestamp& timestamp)
{
    const QDate d = timestamp.toLocalDateTime().date();
    return pad(d.year(), 4) + u'-' + pad(d.month(), 2) + u'-' + pad(d.day(), 2);
}

} // namespace kivora

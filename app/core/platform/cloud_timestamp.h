#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <compare>
#include <optional>

namespace kivora {

// A point in time as the cloud document store keeps it: whole seconds since the epoch plus
// nanoseconds (0..999,999,999). Documents carry it inside a QVariant.
class CloudTimestamp {
public:
    CloudTimestamp() = default;
    // Nanoseconds outside 0..999,999,999 are carried into the seconds.
    CloudTimestamp(qint64 seconds, qint64 nanoseconds);

    static CloudTimestamp fromMillis(qint64 epochMillis);
    static CloudTimestamp fromDateTime(const QDateTime& dateTime);

    qint64 seconds() const { return seconds_; }
    qint32 nanoseconds() const { return nanoseconds_; }

    // Whole milliseconds, rounded toward the past.
    qint64 toMillis() const;
    // The instant in local time (millisecond precision).
    QDateTime toLocalDateTime() const;
    // The client's text form of a timestamp, shown where a reader takes any value's text.
    QString toString() const;

    QVariant toVariant() const { return QVariant::fromValue(*this); }
    // The timestamp a value holds, when it holds one.
    static std::optional<CloudTimestamp> fromVariant(const QVariant& value);

    friend bool operator==(const CloudTimestamp&, const CloudTimestamp&) = default;
    friend auto operator<=>(const CloudTimestamp&, const CloudTimestamp&) = default;

private:
    qint64 seconds_ = 0;
    qint32 nanoseconds_ = 0;
};

// Tolerant reading of times held in cloud documents and in date texts.
struct CloudTime {
    // A local date-time for a value of a time kind (a CloudTimestamp or a QDateTime); none for
    // anything else, numbers and texts included.
    static std::optional<QDateTime> fromTimeValue(const QVariant& value);

    // Parses ISO-8601 text: a date alone (local midnight), or a date and a time joined by "T" or
    // a space, with optional seconds, fraction and zone ("Z", "+03:00", "+0300", "+03"). Without
    // a zone the result is in local time; with one, in UTC. Surrounding blanks are ignored.
    static std::optional<QDateTime> parseIsoText(const QString& text);

    // Year-month-day, "T", hours:minutes:seconds.milliseconds; no zone for a local time, "Z"
    // for a UTC one. Microseconds are appended when the timestamp has them.
    static QString isoText(const QDateTime& dateTime);
    static QString isoLocalText(const CloudTimestamp& timestamp);

    // The local calendar date, yyyy-MM-dd.
    static QString localDateText(const CloudTimestamp& timestamp);
};

} // namespace kivora

Q_DECLARE_METATYPE(kivora::CloudTimestamp)

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivora::cloud {

// A point in time with the nanosecond precision of the document database's timestamps.
struct Timestamp {
    qint64 seconds = 0;
    int nanos = 0;

    static Timestamp fromNanos(qint64 epochNanos);
    static Timestamp fromMillis(qint64 epochMillis);
    static std::optional<Timestamp> parse(const QString& rfc3339);
    QString toString() const; // RFC 3339 in UTC, fraction trimmed to 0, 3, 6 or 9 digits
    qint64 toMillis() const { return seconds * 1000 + nanos / 1000000; }
    auto operator<=>(const Timestamp&) const = default;
};

// Helpers over values in the document database's JSON encoding: an object with exactly one of
// nullValue, booleanValue, integerValue (decimal text), doubleValue, timestampValue, stringValue,
// bytesValue, referenceValue, geoPointValue, arrayValue or mapValue.

// The hosted store's limits, checked before any other work on a request.
namespace limits {
inline constexpr qsizetype kDocumentBytes = 1048576; // encoded fields of one document
inline constexpr qsizetype kNameBytes = 1500; // a document id, a field name or a field path
inline constexpr int kDepth = 20; // maps and arrays nested in a value, segments of a field path
inline constexpr qsizetype kWritesPerCommit = 500;
} // namespace limits

// Values in that encoding.
namespace value {

QJsonObject null();
QJsonObject boolean(bool b);
QJsonObject integer(qint64 i);
QJsonObject real(double d);
QJsonObject timestamp(const Timestamp& t);
QJsonObject string(const QString& s);
QJsonObject array(const QJsonArray& values);
QJsonObject map(const QJsonObject& fields);

// Checks a value from a request and returns it in canonical form (integers as decimal text,
// timestamps normalised to UTC); none when it is malformed.

std::optional<QJsonObject> normalise(const QJsonValue& v, QString* error = nullptr);
std::optional<QJsonObject> normaliseFields(const QJsonValue& fields, QString* error = nullptr);

enum class Kind {
    Null,
    Boolean,
    Number,
    Timestamp,
    String,
    Bytes,
    Reference,
    GeoPoint,
    Array,
    Map
};
Kind kind(const QJsonObject& v);
bool isInteger(const QJsonObject& v);
bool isDouble(const QJsonObject& v);
qint64 toInteger(const QJsonObject& v);
double toDouble(const QJsonObject& v); // integers converted
Timestamp toTimestamp(const QJsonObject& v);
QString toString(const QJsonObject& v);
bool isNaN(const QJsonObject& v);

// The database's total order across types; 0 means equal.
int compare(const QJsonObject& a, const QJsonObject& b);
// Filter equality: same type class and compare() == 0; NaN equals nothing.
bool equals(const QJsonObject& a, const QJsonObject& b);

} // namespace value

// Field paths: dot-separated segments, a segment with other characters quoted in backticks.
// Nullopt for a malformed path or one beyond the limits (then `error` names the limit).
std::optional<QStringList> parseFieldPath(const QString& path, QString* error = nullptr);
// How deep maps and arrays nest in stored fields (a top-level map field is 1).
int fieldsDepth(const QJsonObject& fields);
// The encoded size of stored fields, as the document limit counts it.
qsizetype fieldsBytes(const QJsonObject& fields);
std::optional<QJsonObject> fieldAt(const QJsonObject& fields, const QStringList& path);
void setFieldAt(QJsonObject& fields, const QStringList& path, const QJsonObject& v);
void removeFieldAt(QJsonObject& fields, const QStringList& path);

} // namespace kivora::cloud

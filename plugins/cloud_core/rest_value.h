#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace kivora::plugins::cloud {

// Document values between the channel (CBOR) and the document database's REST encoding
// ({"stringValue": ...}, {"integerValue": "12"}, ...). Integers stay integers and doubles stay
// doubles on both sides.
namespace rest_value {

// CBOR tags shared with the application's value codec. A timestamp is tag 1001 (extended time)
// over {1: seconds, -9: nanoseconds}; a field value to apply at commit is our own tag over
// ["serverTimestamp"], ["increment", n] or ["delete"].
inline constexpr quint64 kTimestampTag = 1001;
inline constexpr quint64 kFieldValueTag = 4937286;

QJsonObject encode(const QCborValue& value);
QCborValue decode(const QJsonObject& value);

QJsonObject encodeFields(const QCborMap& fields);
QCborMap decodeFields(const QJsonObject& fields);

QCborValue timestamp(qint64 seconds, qint32 nanoseconds);
// RFC 3339 in UTC with nine fraction digits, as the protocol writes it.
QString timestampText(qint64 seconds, qint32 nanoseconds);
// Accepts any fraction length and a "Z" or numeric offset.
std::optional<std::pair<qint64, qint32>> parseTimestamp(const QString& text);

// A field path in the protocol's text form: simple names as they are, others in backquotes.
QString fieldPathText(const QStringList& segments);
// The segments of a dotted path as callers of update write it ("totals.paid").
QStringList splitDotted(const QString& path);

// The parts of one document write: the plain fields, the leaf paths they touch (for merge) and
// the transforms that take the place of field values (server time, increment).
struct WriteParts {
    QJsonObject fields;
    QStringList leafPaths;
    QStringList deletedPaths;
    QJsonArray transforms;
};
// `dottedKeys`: top-level keys are dotted paths (update) rather than plain names (set).
// Returns false with a reason for a value that cannot be written.
bool splitWrite(const QCborMap& data, bool dottedKeys, WriteParts& out, QString* error);

} // namespace rest_value

} // namespace kivora::plugins::cloud

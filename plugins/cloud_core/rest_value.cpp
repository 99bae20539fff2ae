/*
 * Converts values between the CBOR form of the channels and the typed JSON form of the document
 * service, and splits a write into the parts that the service takes separately. encode and decode
 * handle one value and recurse through encodeFields and decodeFields for maps. Timestamps and
 * field value sentinels arrive as tagged CBOR values, so they are recognised by tag before the
 * plain types are looked at. splitWrite hands its data to collect, which sorts the entries into
 * values with their leaf paths, transforms and deleted paths.
 */
#include "rest_value.h"

#include <QCborArray>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace kivora::plugins::cloud::rest_value {

namespace {

QJsonValue doubleJson(double d)
{
    // The protocol's JSON form has no literal for these.
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return d;
}

// Reverses doubleJson and also takes numbers sent as text. Text that is no number reads as 0.
double jsonDouble(const QJsonValue& v)
{
    if (v.isString()) {
        const QString s = v.toString();
        if (s == QLatin1String("NaN"))
            return std::numeric_limits<double>::quiet_NaN();
        if (s == QLatin1String("Infinity"))
            return std::numeric_limits<double>::infinity();
        if (s == QLatin1String("-Infinity"))
            return -std::numeric_limits<double>::infinity();
        return s.toDouble();
    }
    return v.toDouble();
}

// Names that can stand in a field path without quotes: price_1 passes, while 1st, first-name and
// the empty string do not.
bool isSimpleName(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    return re.match(s).hasMatch();
}

std::optional<std::pair<qint64, qint32>> timestampParts(const QCborValue& value)
{
    if (!value.isTag() || value.tag() != QCborTag(kTimestampTag)) {
        return std::nullopt;
    }
    // Key 1 holds the seconds and key -9 the nanoseconds, matching what timestamp() writes; a
    // missing key reads as 0.
    const QCborMap m = value.taggedValue().toMap();
    return std::make_pair(m.value(1).toInteger(), qint32(m.value(-9).toInteger()));
}

QString fieldValueKind(const QCborValue& value)
{
    if (!value.isTag() || value.tag() != QCborTag(kFieldValueTag)) {
        return {};
    }
    // The tagged value is an array with the name of the kind first and any operand after it, as
    // with the amount of an increment.
    return value.taggedValue().toArray().at(0).toString();
}

} // namespace

QCborValue timestamp(qint64 seconds, qint32 nanoseconds)
{
    QCborMap m;
    m.insert(1, seconds);
    m.insert(-9, nanoseconds);
    return QCborValue(QCborTag(kTimestampTag), m);
}

// Writes UTC with the fraction padded to nine digits, as the nanoseconds would otherwise lose
// their place: 0 seconds and 5000000 nanoseconds give 1970-01-01T00:00:00.005000000Z.
QString timestampText(qint64 seconds, qint32 nanoseconds)
{
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
        + QStringLiteral("%1").arg(nanoseconds, 9, 10, QLatin1Char('0')) + QLatin1Char('Z');
}

// Returns seconds since the epoch in UTC and nanoseconds, or nothing when the text does not fit.
// 2024-05-01T12:00:00.5+02:00 gives the seconds of 10:00:00 UTC on that day and 500000000
// nanoseconds.
std::optional<std::pair<qint64, qint32>> parseTimestamp(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?([Zz]|[+-]\d{2}:\d{2})$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only, so 30 February or a seconds value of 60 gets this far and is
    // refused here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    qint64 seconds = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    const QString zone = m.captured(8);
    // Six characters mean a numeric offset rather than Z. Local time runs ahead of UTC for a plus
    // sign, so +02:00 takes 7200 seconds off and -05:30 adds 19800.
    if (zone.size() == 6) {
        const int offset = zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60;
        seconds -= zone.startsWith(QLatin1Char('+')) ? offset : -offset;
    }
    // The digits are a decimal fraction, so they are filled up on the right: 25 becomes 250000000.
    // Without a fraction this is nine zeros, which reads as 0.
    const QString fraction = m.captured(7).leftJustified(9, QLatin1Char('0'));
    return std::make_pair(seconds, qint32(fraction.isEmpty() ? 0 : fraction.toInt()));
}

QJsonObject encode(const QCborValue& value)
{
    // Must come before the switch: a timestamp has the type of a tagged value, which has no case
    // below and would end up as null.
    if (const auto ts = timestampParts(value)) {
        return { { QStringLiteral("timestampValue"), timestampText(ts->first, ts->second) } };
    }
    switch (value.type()) {
    case QCborValue::Integer:
        // Sent as text because a JSON number is commonly read as a double, which cannot hold
        // 9007199254740993 exactly.
        return { { QStringLiteral("integerValue"), QString::number(value.toInteger()) } };
    case QCborValue::Double:
        return { { QStringLiteral("doubleValue"), doubleJson(value.toDouble()) } };
    case QCborValue::True:
    case QCborValue::False:
        return { { QStringLiteral("booleanValue"), value.toBool() } };
    case QCborValue::String:
        return { { QStringLiteral("stringValue"), value.toString() } };
    case QCborValue::ByteArray:
        return { { QStringLiteral("bytesValue"),
            QString::fromLatin1(value.toByteArray().toBase64()) } };
    case QCborValue::Map:
        return { { QStringLiteral("mapValue"),
            QJsonObject { { QStringLiteral("fields"), encodeFields(value.toMap()) } } } };
    case QCborValue::Array: {
        QJsonArray values;
        for (const QCborValue& v : value.toArray()) {
            values.append(encode(v));
        }
        return { { QStringLiteral("arrayValue"),
            QJsonObject { { QStringLiteral("values"), values } } } };
    }
    default:
        // Null, undefined and other types without a case of their own are written as null.
        return { { QStringLiteral("nullValue"), QJsonValue::Null } };
    }
}

// Mostly the reverse of encode, but two kinds do not survive a round trip: a reference becomes
// plain text and a geo point becomes an ordinary map, and encode would write them back as such.
QCborValue decode(const QJsonObject& value)
{
    if (value.contains(QStringLiteral("stringValue")))
        return value.value(QStringLiteral("stringValue")).toString();
    if (value.contains(QStringLiteral("integerValue"))) {
        const QJsonValue v = value.value(QStringLiteral("integerValue"));
        // Takes the integer as text, the form encode writes, and also as a JSON number.
        return v.isString() ? v.toString().toLongLong() : v.toInteger();
    }
    if (value.contains(QStringLiteral("doubleValue")))
        return jsonDouble(value.value(QStringLiteral("doubleValue")));
    if (value.contains(QStringLiteral("booleanValue")))
        return value.value(QStringLiteral("booleanValue")).toBool();
    if (value.contains(QStringLiteral("timestampValue"))) {
        const auto ts = parseTimestamp(value.value(QStringLiteral("timestampValue")).toString());
        // A timestamp that cannot be parsed becomes null and does not fail the rest of the
        // document.
        return ts ? timestamp(ts->first, ts->second) : QCborValue(QCborValue::Null);
    }
    if (value.contains(QStringLiteral("mapValue")))
        return decodeFields(value.value(QStringLiteral("mapValue"))
                                .toObject()
                                .value(QStringLiteral("fields"))
                                .toObject());
    if (value.contains(QStringLiteral("arrayValue"))) {
        QCborArray out;
        for (const QJsonValue v : value.value(QStringLiteral("arrayValue"))
                                      .toObject()
                                      .value(QStringLiteral("values"))
                                      .toArray()) {
            // Goes back through decode for each element, so maps and further typed values inside
            // an array are converted too.
            out.append(decode(v.toObject()));
        }
        return out;
    }
    if (value.contains(QStringLiteral("bytesValue")))
        return QByteArray::fromBase64(
            value.value(QStringLiteral("bytesValue")).toString().toLatin1());
    if (value.contains(QStringLiteral("referenceValue")))
        return value.value(QStringLiteral("referenceValue")).toString();
    if (value.contains(QStringLiteral("geoPointValue"))) {
        const QJsonObject g = value.value(QStringLiteral("geoPointValue")).toObject();
        QCborMap m;
        m.insert(QStringLiteral("latitude"), g.value(QStringLiteral("latitude")).toDouble());
        m.insert(QStringLiteral("longitude"), g.value(QStringLiteral("longitude")).toDouble());
        return m;
    }
    // Reached for nullValue, for an empty object and for a kind that is not handled above.
    return QCborValue(QCborValue::Null);
}

QJsonObject encodeFields(const QCborMap& fields)
{
    QJsonObject out;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        out.insert(it.key().toString(), encode(it.value()));
    }
    return out;
}

QCborMap decodeFields(const QJsonObject& fields)
{
    QCborMap out;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        out.insert(it.key(), decode(it.value().toObject()));
    }
    return out;
}

// Joins segments with dots and puts the ones that are not simple names in backticks, so a dot
// inside a name is not taken for a separator: the segments user and first.name give
// user.`first.name`.
QString fieldPathText(const QStringList& segments)
{
    QStringList parts;
    for (const QString& s : segments) {
        if (isSimpleName(s)) {
            parts.append(s);
        } else {
            QString quoted = s;
            // Backslashes have to be doubled first; the other way round, the backslash put before
            // a backtick would be doubled as well.
            quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
            quoted.replace(QLatin1String("`"), QLatin1String("\\`"));
            parts.append(QLatin1Char('`') + quoted + QLatin1Char('`'));
        }
    }
    return parts.join(QLatin1Char('.'));
}

QStringList splitDotted(const QString& path)
{
    // Empty pieces are kept, so "a..b" gives three segments and collect can refuse the middle one.
    return path.split(QLatin1Char('.'));
}

namespace {

// Stores an encoded value at a nested path, making the maps on the way. `path` must have at least
// one segment. With a.c already stored, setting a.b keeps c beside it.
void setAt(QJsonObject& fields, const QStringList& path, const QJsonObject& value)
{
    if (path.size() == 1) {
        fields.insert(path.front(), value);
        return;
    }
    QJsonObject holder = fields.value(path.front()).toObject();
    QJsonObject inner = holder.value(QStringLiteral("mapValue"))
                            .toObject()
                            .value(QStringLiteral("fields"))
                            .toObject();
    // The JSON objects taken out above are copies, so the changed inner map has to be put back
    // into its parent afterwards.
    setAt(inner, path.mid(1), value);
    fields.insert(path.front(),
        QJsonObject {
            { QStringLiteral("mapValue"), QJsonObject { { QStringLiteral("fields"), inner } } } });
}

// Sorts the entries of one map into `out`, with `prefix` as the path down to that map. Without
// `dotted`, {a: {b: 1, c: 2}} is walked and gives the leaf paths a.b and a.c; with it, the map is
// one value and the only leaf path is a. It stops at the first bad entry, and `error` must not be
// null.
bool collect(
    const QCborMap& data, const QStringList& prefix, bool dotted, WriteParts& out, QString* error)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (!it.key().isString()) {
            *error = QStringLiteral("Field names must be text.");
            return false;
        }
        const QString key = it.key().toString();
        // With `dotted`, the key "a.b" means field b inside a; without it, the same key is a
        // single name that contains a dot.
        const QStringList path = prefix + (dotted ? splitDotted(key) : QStringList { key });
        // A null string compares equal to an empty one, so this also finds the empty segments left
        // by keys such as "a." or "a..b".
        if (key.isEmpty() || path.contains(QString())) {
            *error = QStringLiteral("Field names must not be empty.");
            return false;
        }
        const QCborValue& v = it.value();
        const QString kind = fieldValueKind(v);
        // A sentinel has no value to send: it goes to the transforms or the deleted paths and
        // leaves no trace in `fields` or `leafPaths`.
        if (kind == QLatin1String("serverTimestamp")) {
            out.transforms.append(
                QJsonObject { { QStringLiteral("fieldPath"), fieldPathText(path) },
                    { QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME") } });
        } else if (kind == QLatin1String("increment")) {
            // With no second element this is undefined, which fails the number check and gives the
            // error below.
            const QCborValue by = v.taggedValue().toArray().at(1);
            if (!by.isInteger() && !by.isDouble()) {
                *error = QStringLiteral("An increment needs a number.");
                return false;
            }
            out.transforms.append(
                QJsonObject { { QStringLiteral("fieldPath"), fieldPathText(path) },
                    { QStringLiteral("increment"), encode(by) } });
        } else if (kind == QLatin1String("delete")) {
            out.deletedPaths.append(fieldPathText(path));
        } else if (!kind.isEmpty()) {
            *error = QStringLiteral("Unknown field value.");
            return false;
        } else if (v.isMap() && !v.toMap().isEmpty() && !dotted) {
            // Nested maps merge field by field; their sentinels may sit deep inside.
            if (!collect(v.toMap(), path, false, out, error)) {
                return false;
            }
        } else {
            // Plain values and arrays arrive here, as do empty maps, which would vanish from the
            // write if they were merely walked, and with `dotted` whole maps as well.
            out.leafPaths.append(fieldPathText(path));
            QJsonObject encoded;
            if (v.isMap()) {
                // The map is written whole, so it is gathered apart and only its fields are used;
                // the outer path is already its one leaf path. Keys inside it are not split at
                // dots: {"a.b": {"c.d": 1}} sets a field named c.d in the map at a.b.
                WriteParts inner;
                if (!collect(v.toMap(), {}, false, inner, error)) {
                    return false;
                }
                // Paths in `inner` start at this map and not at the document, so its transforms
                // and deletions could not be passed on as they are.
                if (!inner.transforms.isEmpty() || !inner.deletedPaths.isEmpty()) {
                    *error = QStringLiteral("Field values cannot sit inside a replaced map.");
                    return false;
                }
                encoded = QJsonObject { { QStringLiteral("mapValue"),
                    QJsonObject { { QStringLiteral("fields"), inner.fields } } } };
            } else {
                encoded = encode(v);
            }
            setAt(out.fields, path, encoded);
        }
    }
    return true;
}

} // namespace

// Adds to `out` without clearing it first, and after a failure `out` may still hold the entries
// gathered before the bad one, so the caller must not send it. `error` may be null, because
// collect writes into the local string instead.
bool splitWrite(const QCborMap& data, bool dottedKeys, WriteParts& out, QString* error)
{
    QString reason;
    const bool ok = collect(data, {}, dottedKeys, out, &reason);
    if (!ok && error) {
        *error = reason;
    }
    return ok;
}

} // namespace kivora::plugins::cloud::rest_value

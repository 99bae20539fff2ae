/*
 * Turns typed JSON values, as requests carry them, into one canonical form, and orders, reads and
 * edits values in that form. A request value passes through normalise or normaliseFields, which
 * recurse into maps and arrays and return either a rebuilt value or none with a message. The
 * readers, compare and equals then take that canonical form for granted and report no errors, so
 * normalising has to come first. The field path functions at the end split a dotted path and
 * follow it through nested maps. The code keeps no state between calls: results come back by value
 * or through the caller's arguments.
 */
#include "firestore_value.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivora::cloud {

namespace {

constexpr qint64 kNanosPerSecond = 1000000000;
// Range the database accepts: 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z.
constexpr qint64 kMinSeconds = -62135596800;
constexpr qint64 kMaxSeconds = 253402300799;

// Division that rounds towards negative infinity, where the built-in operator rounds towards zero.
// The quotient drops by one when there is a remainder and the signs differ: -1 by 1000 gives 0
// from the operator but -1 here, leaving a remainder of 999. Callers rely on that remainder being
// non-negative. b must not be zero.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

} // namespace

// Keeps nanos within 0 to 999999999 even before 1970: -1 ns becomes seconds -1 and nanos
// 999999999. The defaulted comparison of Timestamp looks at seconds and then nanos, so it orders
// times correctly only while this holds.
Timestamp Timestamp::fromNanos(qint64 epochNanos)
{
    Timestamp t;
    t.seconds = floorDiv(epochNanos, kNanosPerSecond);
    t.nanos = int(epochNanos - t.seconds * kNanosPerSecond);
    return t;
}

Timestamp Timestamp::fromMillis(qint64 epochMillis)
{
    Timestamp t;
    t.seconds = floorDiv(epochMillis, 1000);
    // The remainder is below 1000, so the product fits an int. For -1500 ms, seconds is -2 and the
    // remainder 500, giving nanos 500000000.
    t.nanos = int(epochMillis - t.seconds * 1000) * 1000000;
    return t;
}

std::optional<Timestamp> Timestamp::parse(const QString& text)
{
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM), parsed by hand: queries compare
    // timestamps often enough for a regular expression to show.
    const qsizetype n = text.size();
    qsizetype pos = 0;
    // Reads exactly count digits and leaves pos after them. isDigit also accepts digits of other
    // scripts, so the comparison with '9' limits the input to ASCII, which the subtraction of '0'
    // depends on.
    auto digits = [&](int count, int& out) {
        out = 0;
        for (int i = 0; i < count; ++i, ++pos) {
            if (pos >= n || !text[pos].isDigit() || text[pos].unicode() > '9') {
                return false;
            }
            out = out * 10 + (text[pos].unicode() - '0');
        }
        return true;
    };
    // Moves pos only on a match, so alternatives such as 'T' or 't' can be tried one after the
    // other at the same position.
    auto expect = [&](char c) {
        if (pos < n && text[pos] == QLatin1Char(c)) {
            ++pos;
            return true;
        }
        return false;
    };
    int year, month, day, hour, minute, second;
    if (!digits(4, year) || !expect('-') || !digits(2, month) || !expect('-') || !digits(2, day)
        || !(expect('T') || expect('t')) || !digits(2, hour) || !expect(':') || !digits(2, minute)
        || !expect(':') || !digits(2, second)) {
        return std::nullopt;
    }
    int nanos = 0;
    if (expect('.')) {
        int count = 0;
        while (pos < n && text[pos].unicode() >= '0' && text[pos].unicode() <= '9') {
            if (++count > 9) {
                return std::nullopt;
            }
            nanos = nanos * 10 + (text[pos++].unicode() - '0');
        }
        if (count == 0) {
            return std::nullopt;
        }
        // Scales the fraction to nanoseconds: ".25" is read as 25 with count 2, and seven more
        // factors of ten make it 250000000. With at most nine digits the value cannot overflow an
        // int.
        for (; count < 9; ++count) {
            nanos *= 10;
        }
    }
    qint64 offset = 0;
    if (!(expect('Z') || expect('z'))) {
        // The sign has to be looked at before expect consumes it, since afterwards pos is already
        // past it.
        const bool minus = pos < n && text[pos] == QLatin1Char('-');
        int oh, om;
        if (!(expect('+') || expect('-')) || !digits(2, oh) || !expect(':') || !digits(2, om)
            || oh > 23 || om > 59) {
            return std::nullopt;
        }
        offset = (oh * 3600 + om * 60) * (minus ? -1 : 1);
    }
    const QDate date(year, month, day);
    // pos != n refuses trailing text. QDate refuses days that do not exist, such as 30 February,
    // and a leap second written as 60 is refused too.
    if (pos != n || !date.isValid() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    Timestamp t;
    // Local time minus its offset gives UTC: 12:00:00+02:00 has an offset of 7200 seconds and
    // becomes 10:00:00Z.
    t.seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
    t.nanos = nanos;
    // Checked after the offset is applied, because a valid local date can leave the range in UTC:
    // 0001-01-01T00:00:00+01:00 falls an hour before the minimum and is refused.
    if (t.seconds < kMinSeconds || t.seconds > kMaxSeconds) {
        return std::nullopt;
    }
    return t;
}

QString Timestamp::toString() const
{
    // Rounding down keeps the time of day positive before 1970: seconds -1 gives day -1 and rest
    // 86399, printed as 1969-12-31T23:59:59Z.
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 rest = seconds - days * 86400;
    const QDate date = QDate(1970, 1, 1).addDays(days);
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", date.year(), date.month(),
        date.day(), int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
    // Picks the shortest of the three fraction widths that loses nothing: nanos 250000000 prints
    // as .250, 250000 as .000250 and 1500 as .000001500. Equal times therefore have equal text.
    if (nanos != 0) {
        if (nanos % 1000000 == 0) {
            text += QString::asprintf(".%03d", nanos / 1000000);
        } else if (nanos % 1000 == 0) {
            text += QString::asprintf(".%06d", nanos / 1000);
        } else {
            text += QString::asprintf(".%09d", nanos);
        }
    }
    return text + QLatin1Char('Z');
}

namespace value {

namespace {

QJsonObject one(const char* key, const QJsonValue& v)
{
    return QJsonObject { { QLatin1String(key), v } };
}

// The message is optional: a null error pointer drops it. The callers here ignore the result and
// return their own empty value.
bool fail(QString* error, const QString& message)
{
    if (error) {
        *error = message;
    }
    return false;
}

// Accepts a JSON number, a number written as text, or the three names for values that JSON numbers
// cannot express. real() writes those same names, so its output can be read back here.
std::optional<double> parseDouble(const QJsonValue& v)
{
    if (v.isDouble()) {
        return v.toDouble();
    }
    if (v.isString()) {
        const QString s = v.toString();
        if (s == QLatin1String("NaN")) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        if (s == QLatin1String("Infinity")) {
            return std::numeric_limits<double>::infinity();
        }
        if (s == QLatin1String("-Infinity")) {
            return -std::numeric_limits<double>::infinity();
        }
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok) {
            return d;
        }
    }
    return std::nullopt;
}

// The order of the enumerators in Kind is the sort order between types. Moving one changes how
// compare orders values of different types.
int kindRank(Kind k)
{
    return int(k);
}

// Needs only operator<. Two values of which neither is less count as equal, which would make NaN
// equal to every number, so compareNumbers deals with NaN before it calls this.
template <typename T> int cmp(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const QJsonObject& a, const QJsonObject& b)
{
    if (isInteger(a) && isInteger(b)) {
        // Two integers are compared as such, because as doubles 9007199254740992 and
        // 9007199254740993 would look equal.
        return cmp(toInteger(a), toInteger(b));
    }
    const bool an = isNaN(a);
    const bool bn = isNaN(b);
    if (an || bn) {
        return an && bn ? 0 : (an ? -1 : 1); // NaN sorts before every other number
    }
    // long double holds every int64 exactly, so mixed comparisons stay exact.
    const long double x = isInteger(a) ? (long double)toInteger(a) : (long double)toDouble(a);
    const long double y = isInteger(b) ? (long double)toInteger(b) : (long double)toDouble(b);
    return cmp(x, y);
}

// Compares paths segment by segment, not as plain text. "a/b" sorts before "a-b/c" because "a" is
// a prefix of "a-b", while a plain comparison would reverse them, as '-' comes before '/'. When
// one path is the start of the other, the shorter comes first.
int compareSegments(const QString& a, const QString& b)
{
    const QStringList sa = a.split(QLatin1Char('/'));
    const QStringList sb = b.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < std::min(sa.size(), sb.size()); ++i) {
        if (const int c = cmp(sa[i].toUtf8(), sb[i].toUtf8())) {
            return c;
        }
    }
    return cmp(sa.size(), sb.size());
}

} // namespace

QJsonObject null()
{
    return one("nullValue", QJsonValue::Null);
}
QJsonObject boolean(bool b)
{
    return one("booleanValue", b);
}
QJsonObject integer(qint64 i)
{
    // Written as text so that all 64 bits survive readers that hold JSON numbers as doubles.
    return one("integerValue", QString::number(i));
}
QJsonObject timestamp(const Timestamp& t)
{
    return one("timestampValue", t.toString());
}
QJsonObject string(const QString& s)
{
    return one("stringValue", s);
}
QJsonObject array(const QJsonArray& values)
{
    return one("arrayValue", QJsonObject { { QStringLiteral("values"), values } });
}
QJsonObject map(const QJsonObject& fields)
{
    return one("mapValue", QJsonObject { { QStringLiteral("fields"), fields } });
}

QJsonObject real(double d)
{
    if (std::isnan(d)) {
        return one("doubleValue", QStringLiteral("NaN"));
    }
    if (std::isinf(d)) {
        return one("doubleValue", d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    }
    return one("doubleValue", d);
}

namespace {
// Declared ahead because the two call each other: a map value normalises its fields, and each
// field is a value again.
std::optional<QJsonObject> normaliseAt(const QJsonValue& input, QString* error, int depth);
std::optional<QJsonObject> normaliseFieldsAt(const QJsonValue& fields, QString* error, int depth);
} // namespace

std::optional<QJsonObject> normalise(const QJsonValue& input, QString* error)
{
    return normaliseAt(input, error, 0);
}

std::optional<QJsonObject> normaliseFields(const QJsonValue& fields, QString* error)
{
    return normaliseFieldsAt(fields, error, 0);
}

namespace {

// Called with the depth a container would have, before its contents are visited, so it also bounds
// the recursion. With a limit of 20, the twentieth level passes and the twenty-first is refused.
bool tooDeep(int depth, QString* error)
{
    if (depth > limits::kDepth) {
        fail(error,
            QStringLiteral("Maps and arrays may nest at most %1 levels deep.").arg(limits::kDepth));
        return true;
    }
    return false;
}

// `depth` counts the maps and arrays around `input`.
std::optional<QJsonObject> normaliseAt(const QJsonValue& input, QString* error, int depth)
{
    // Exactly one key is required, which also makes the reads through begin() below valid.
    if (!input.isObject() || input.toObject().size() != 1) {
        fail(error, QStringLiteral("A value must hold exactly one typed field."));
        return std::nullopt;
    }
    const QJsonObject obj = input.toObject();
    const QString key = obj.begin().key();
    const QJsonValue v = obj.begin().value();
    if (key == QLatin1String("nullValue")) {
        return null();
    }
    if (key == QLatin1String("booleanValue")) {
        if (!v.isBool()) {
            fail(error, QStringLiteral("booleanValue must be true or false."));
            return std::nullopt;
        }
        return boolean(v.toBool());
    }
    if (key == QLatin1String("integerValue")) {
        bool ok = false;
        qint64 i = 0;
        if (v.isString()) {
            i = v.toString().toLongLong(&ok);
        } else if (v.isDouble()) {
            const double d = v.toDouble();
            // A JSON number is accepted only when it is whole and smaller in size than 2^53, above
            // which neighbouring integers share a double. 9007199254740991 passes as a number;
            // anything larger has to come as text.
            ok = std::trunc(d) == d && std::abs(d) < 9.007199254740992e15;
            i = qint64(d);
        }
        if (!ok) {
            fail(error, QStringLiteral("Invalid integerValue."));
            return std::nullopt;
        }
        return integer(i);
    }
    if (key == QLatin1String("doubleValue")) {
        const auto d = parseDouble(v);
        if (!d) {
            fail(error, QStringLiteral("Invalid doubleValue."));
            return std::nullopt;
        }
        return real(*d);
    }
    if (key == QLatin1String("timestampValue")) {
        const auto t = Timestamp::parse(v.toString());
        if (!v.isString() || !t) {
            fail(error, QStringLiteral("Invalid timestampValue."));
            return std::nullopt;
        }
        return timestamp(*t);
    }
    if (key == QLatin1String("stringValue") || key == QLatin1String("bytesValue")
        || key == QLatin1String("referenceValue")) {
        if (!v.isString()) {
            fail(error, QStringLiteral("Invalid %1.").arg(key));
            return std::nullopt;
        }
        if (key == QLatin1String("bytesValue")) {
            // Decoded only to check it: the text is stored as it came, and compare decodes it
            // again.
            const auto decoded = QByteArray::fromBase64Encoding(
                v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                fail(error, QStringLiteral("Invalid bytesValue."));
                return std::nullopt;
            }
        }
        return obj;
    }
    if (key == QLatin1String("geoPointValue")) {
        const QJsonObject g = v.toObject();
        const auto lat = parseDouble(g.value(QStringLiteral("latitude")));
        const auto lng = parseDouble(g.value(QStringLiteral("longitude")));
        // A missing coordinate counts as 0, but one that is present and unreadable is an error.
        // parseDouble returns none in both cases, so contains() tells them apart.
        if (!v.isObject() || (g.contains(QStringLiteral("latitude")) && !lat)
            || (g.contains(QStringLiteral("longitude")) && !lng)) {
            fail(error, QStringLiteral("Invalid geoPointValue."));
            return std::nullopt;
        }
        return one("geoPointValue",
            QJsonObject { { QStringLiteral("latitude"), lat.value_or(0.0) },
                { QStringLiteral("longitude"), lng.value_or(0.0) } });
    }
    if (key == QLatin1String("arrayValue")) {
        if (!v.isObject()) {
            fail(error, QStringLiteral("Invalid arrayValue."));
            return std::nullopt;
        }
        if (tooDeep(depth + 1, error)) {
            return std::nullopt;
        }
        QJsonArray out;
        // A missing "values" reads as an empty array, so an empty arrayValue is valid and comes
        // out with an explicit empty list.
        for (const QJsonValue element : v.toObject().value(QStringLiteral("values")).toArray()) {
            const auto n = normaliseAt(element, error, depth + 1);
            if (!n) {
                return std::nullopt;
            }
            // Only direct nesting is refused. An array within a map within an array passes,
            // because the element seen here is then a mapValue.
            if (n->contains(QStringLiteral("arrayValue"))) {
                fail(error, QStringLiteral("Cannot have an array inside an array."));
                return std::nullopt;
            }
            out.append(*n);
        }
        return array(out);
    }
    if (key == QLatin1String("mapValue")) {
        if (!v.isObject()) {
            fail(error, QStringLiteral("Invalid mapValue."));
            return std::nullopt;
        }
        if (tooDeep(depth + 1, error)) {
            return std::nullopt;
        }
        const auto fields
            = normaliseFieldsAt(v.toObject().value(QStringLiteral("fields")), error, depth + 1);
        if (!fields) {
            return std::nullopt;
        }
        return map(*fields);
    }
    fail(error, QStringLiteral("Unknown value type %1.").arg(key));
    return std::nullopt;
}

std::optional<QJsonObject> normaliseFieldsAt(const QJsonValue& fields, QString* error, int depth)
{
    // Absent or null fields mean an empty map, not an error.
    if (fields.isUndefined() || fields.isNull()) {
        return QJsonObject();
    }
    if (!fields.isObject()) {
        fail(error, QStringLiteral("fields must be an object."));
        return std::nullopt;
    }
    QJsonObject out;
    const QJsonObject in = fields.toObject();
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (it.key().isEmpty()) {
            fail(error, QStringLiteral("A field name must not be empty."));
            return std::nullopt;
        }
        // The limit counts UTF-8 bytes, not characters: a name made of two-byte letters may have
        // 750 of them.
        if (it.key().toUtf8().size() > limits::kNameBytes) {
            fail(error,
                QStringLiteral("A field name may be at most %1 bytes.").arg(limits::kNameBytes));
            return std::nullopt;
        }
        // The depth is passed on unchanged, since the map around these fields was already counted
        // by the caller.
        const auto n = normaliseAt(it.value(), error, depth);
        if (!n) {
            return std::nullopt;
        }
        out.insert(it.key(), *n);
    }
    return out;
}

} // namespace

// Looks only at the first key, so v must not be empty. Integers and doubles share Number, which
// lets 1 and 1.0 compare as equal. A key that is not listed counts as Null.
Kind kind(const QJsonObject& v)
{
    const QString key = v.begin().key();
    if (key == QLatin1String("booleanValue"))
        return Kind::Boolean;
    if (key == QLatin1String("integerValue") || key == QLatin1String("doubleValue"))
        return Kind::Number;
    if (key == QLatin1String("timestampValue"))
        return Kind::Timestamp;
    if (key == QLatin1String("stringValue"))
        return Kind::String;
    if (key == QLatin1String("bytesValue"))
        return Kind::Bytes;
    if (key == QLatin1String("referenceValue"))
        return Kind::Reference;
    if (key == QLatin1String("geoPointValue"))
        return Kind::GeoPoint;
    if (key == QLatin1String("arrayValue"))
        return Kind::Array;
    if (key == QLatin1String("mapValue"))
        return Kind::Map;
    return Kind::Null;
}

bool isInteger(const QJsonObject& v)
{
    return v.contains(QStringLiteral("integerValue"));
}
bool isDouble(const QJsonObject& v)
{
    return v.contains(QStringLiteral("doubleValue"));
}

// Expects the decimal text that normalise produces; a payload that is not text reads as 0.
qint64 toInteger(const QJsonObject& v)
{
    return v.value(QStringLiteral("integerValue")).toString().toLongLong();
}

double toDouble(const QJsonObject& v)
{
    if (isInteger(v)) {
        return double(toInteger(v));
    }
    return parseDouble(v.value(QStringLiteral("doubleValue"))).value_or(0.0);
}

bool isNaN(const QJsonObject& v)
{
    return isDouble(v) && std::isnan(toDouble(v));
}

Timestamp toTimestamp(const QJsonObject& v)
{
    return Timestamp::parse(v.value(QStringLiteral("timestampValue")).toString())
        .value_or(Timestamp {});
}

QString toString(const QJsonObject& v)
{
    return v.value(QStringLiteral("stringValue")).toString();
}

// Values of different kinds are ordered by kind alone, so the number 5 sorts before the string
// "1". Within a kind the payloads decide, with arrays and maps compared recursively.
int compare(const QJsonObject& a, const QJsonObject& b)
{
    const Kind ka = kind(a);
    const Kind kb = kind(b);
    if (ka != kb) {
        return cmp(kindRank(ka), kindRank(kb));
    }
    switch (ka) {
    case Kind::Null:
        return 0;
    case Kind::Boolean:
        return cmp(a.begin().value().toBool(), b.begin().value().toBool());
    case Kind::Number:
        return compareNumbers(a, b);
    case Kind::Timestamp:
        return cmp(toTimestamp(a), toTimestamp(b));
    case Kind::String:
        // UTF-8 bytes sort in code point order. QString's own order goes by UTF-16 units and would
        // place characters above U+FFFF before some lower ones.
        return cmp(toString(a).toUtf8(), toString(b).toUtf8());
    case Kind::Bytes:
        // Compares the decoded bytes, because the base64 alphabet does not follow byte order.
        return cmp(QByteArray::fromBase64(a.begin().value().toString().toLatin1()),
            QByteArray::fromBase64(b.begin().value().toString().toLatin1()));
    case Kind::Reference:
        return compareSegments(a.begin().value().toString(), b.begin().value().toString());
    case Kind::GeoPoint: {
        const QJsonObject ga = a.begin().value().toObject();
        const QJsonObject gb = b.begin().value().toObject();
        if (const int c = cmp(ga.value(QStringLiteral("latitude")).toDouble(),
                gb.value(QStringLiteral("latitude")).toDouble())) {
            return c;
        }
        return cmp(ga.value(QStringLiteral("longitude")).toDouble(),
            gb.value(QStringLiteral("longitude")).toDouble());
    }
    case Kind::Array: {
        const QJsonArray xa
            = a.begin().value().toObject().value(QStringLiteral("values")).toArray();
        const QJsonArray xb
            = b.begin().value().toObject().value(QStringLiteral("values")).toArray();
        // The first differing element decides, and length counts only when one array is the start
        // of the other: [1, 2] sorts before [1, 2, 3], and both before [2].
        for (qsizetype i = 0; i < std::min(xa.size(), xb.size()); ++i) {
            if (const int c = compare(xa[i].toObject(), xb[i].toObject())) {
                return c;
            }
        }
        return cmp(xa.size(), xb.size());
    }
    case Kind::Map: {
        // QJsonObject keeps its keys sorted, so the entries pair up in key order.
        const QJsonObject ma
            = a.begin().value().toObject().value(QStringLiteral("fields")).toObject();
        const QJsonObject mb
            = b.begin().value().toObject().value(QStringLiteral("fields")).toObject();
        auto ia = ma.begin();
        auto ib = mb.begin();
        // In each pair the key is compared before the value, and size decides last: {a: 1, b: 0}
        // sorts before {a: 2} because 1 is less than 2, although it has more entries.
        for (; ia != ma.end() && ib != mb.end(); ++ia, ++ib) {
            if (const int c = cmp(ia.key().toUtf8(), ib.key().toUtf8())) {
                return c;
            }
            if (const int c = compare(ia.value().toObject(), ib.value().toObject())) {
                return c;
            }
        }
        return cmp(ma.size(), mb.size());
    }
    }
    return 0;
}

bool equals(const QJsonObject& a, const QJsonObject& b)
{
    // compare gives 0 for two NaNs so that sorting stays consistent, so a filter needs this
    // separate test.
    if (isNaN(a) || isNaN(b)) {
        return false;
    }
    return kind(a) == kind(b) && compare(a, b) == 0;
}

} // namespace value

// Splits a path in one pass: a.`b.c` gives the two segments "a" and "b.c". A malformed path
// returns none and leaves error untouched; only the two limits set a message.
std::optional<QStringList> parseFieldPath(const QString& path, QString* error)
{
    // Measured before splitting, so a huge path costs one pass.
    if (path.toUtf8().size() > limits::kNameBytes) {
        value::fail(error, QStringLiteral("A field path may be at most %1 bytes.").arg(limits::kNameBytes));
        return std::nullopt;
    }
    QStringList segments;
    QString current;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (quoted) {
            // Within backticks a backslash takes the next character literally, so a segment can
            // contain a backtick or a backslash.
            if (c == QLatin1Char('\\') && i + 1 < path.size()) {
                current += path[++i];
            } else if (c == QLatin1Char('`')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('`') && current.isEmpty() && !wasQuoted) {
            quoted = true;
            // Stays set until the next dot, so that after the closing backtick only a dot or the
            // end is accepted.
            wasQuoted = true;
        } else if (c == QLatin1Char('.')) {
            if (current.isEmpty()) {
                return std::nullopt;
            }
            segments.append(current);
            current.clear();
            wasQuoted = false;
        } else if (wasQuoted) {
            return std::nullopt; // text after a closing backtick
        } else {
            current += c;
        }
    }
    // Refuses an unclosed quote, an empty path and a trailing dot, which leaves current empty.
    if (quoted || current.isEmpty()) {
        return std::nullopt;
    }
    segments.append(current);
    if (segments.size() > limits::kDepth) {
        value::fail(error,
            QStringLiteral("A field path may have at most %1 segments.").arg(limits::kDepth));
        return std::nullopt;
    }
    return segments;
}

// Scalars add nothing, and each map or array adds one to the deepest level inside it. A map field
// holding an array of numbers gives 1 for the array and 2 in total.
int fieldsDepth(const QJsonObject& fields)
{
    int deepest = 0;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QJsonObject v = it.value().toObject();
        if (v.contains(QLatin1String("mapValue"))) {
            deepest = std::max(deepest,
                1
                    + fieldsDepth(v.value(QLatin1String("mapValue"))
                                      .toObject()
                                      .value(QLatin1String("fields"))
                                      .toObject()));
        } else if (v.contains(QLatin1String("arrayValue"))) {
            int inner = 0;
            const QJsonArray values
                = v.value(QLatin1String("arrayValue")).toObject().value(QLatin1String("values")).toArray();
            for (const QJsonValue element : values) {
                // Wraps the element as a single field so that the same function can measure it;
                // the wrapper itself adds no level.
                inner = std::max(inner, fieldsDepth(QJsonObject { { QStringLiteral("e"), element } }));
            }
            deepest = std::max(deepest, 1 + inner);
        }
    }
    return deepest;
}

qsizetype fieldsBytes(const QJsonObject& fields)
{
    return QJsonDocument(fields).toJson(QJsonDocument::Compact).size();
}

// Every segment but the last has to name a map, so a path cannot lead into an array. A missing
// step, a step through another type and an empty path all return none.
std::optional<QJsonObject> fieldAt(const QJsonObject& fields, const QStringList& path)
{
    QJsonObject level = fields;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const auto it = level.constFind(path[i]);
        if (it == level.constEnd()) {
            return std::nullopt;
        }
        const QJsonObject v = it.value().toObject();
        if (i + 1 == path.size()) {
            return v;
        }
        if (!v.contains(QStringLiteral("mapValue"))) {
            return std::nullopt;
        }
        level = v.value(QStringLiteral("mapValue"))
                    .toObject()
                    .value(QStringLiteral("fields"))
                    .toObject();
    }
    return std::nullopt;
}

// Needs at least one segment. Nested objects are copies, so each level is changed and then written
// back into its parent. Missing levels are created, and a value in the way that is not a map is
// replaced: setting a.b where a is the number 1 turns a into a map holding only b.
void setFieldAt(QJsonObject& fields, const QStringList& path, const QJsonObject& v)
{
    if (path.size() == 1) {
        fields.insert(path.front(), v);
        return;
    }
    QJsonObject child = fields.value(path.front()).toObject();
    QJsonObject inner;
    if (child.contains(QStringLiteral("mapValue"))) {
        inner = child.value(QStringLiteral("mapValue"))
                    .toObject()
                    .value(QStringLiteral("fields"))
                    .toObject();
    }
    setFieldAt(inner, path.mid(1), v);
    fields.insert(path.front(), value::map(inner));
}

void removeFieldAt(QJsonObject& fields, const QStringList& path)
{
    if (path.size() == 1) {
        fields.remove(path.front());
        return;
    }
    QJsonObject child = fields.value(path.front()).toObject();
    // Unlike setFieldAt, a missing or non-map level ends the removal with nothing changed, so no
    // empty maps are created on the way.
    if (!child.contains(QStringLiteral("mapValue"))) {
        return;
    }
    QJsonObject inner = child.value(QStringLiteral("mapValue"))
                            .toObject()
                            .value(QStringLiteral("fields"))
                            .toObject();
    removeFieldAt(inner, path.mid(1));
    // The parent stays even when its last field has gone: removing a.b from {a: {b: 1}} leaves a
    // as an empty map.
    fields.insert(path.front(), value::map(inner));
}

} // namespace kivora::cloud

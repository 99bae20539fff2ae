/*
 * Keeps key-value pairs in insertion order and converts them to and from JSON text. Writing
 * recurses from writeValue() into the object and list writers, which append to one shared byte
 * array; an OrderedMap keeps its order there, while Qt's own maps are written with sorted keys.
 * Parsing is a single pass with a cursor and a flag that, once cleared, stays cleared and makes
 * the whole document an invalid QVariant. toPlainVariant() and toVariantMap() call each other to
 * replace nested OrderedMaps with QVariantMaps.
 */
#include "core/utils/ordered_json.h"

#include "core/platform/cloud_timestamp.h"
#include "core/utils/money.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>

namespace kivora {

OrderedMap::OrderedMap(std::initializer_list<Entry> entries)
{
    // Going through insert() makes a repeated key replace the earlier value instead of appearing
    // twice.
    for (const auto& [key, value] : entries)
        insert(key, value);
}

qsizetype OrderedMap::indexOf(const QString& key) const
{
    // A linear search, which insert(), remove() and value() all run, so filling a map costs time
    // in the square of its size. Since insert() uses it too, a key occurs at most once and the
    // first match is the only one.
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == key)
            return i;
    return -1;
}

void OrderedMap::insert(const QString& key, const QVariant& value)
{
    const qsizetype i = indexOf(key);
    // An existing key keeps its place: a, b and then a again leaves a in front with the new value.
    if (i >= 0)
        entries_[i].second = value;
    else
        entries_.append({ key, value });
}

bool OrderedMap::remove(const QString& key)
{
    const qsizetype i = indexOf(key);
    if (i < 0)
        return false;
    entries_.removeAt(i);
    return true;
}

QVariant OrderedMap::value(const QString& key) const
{
    const qsizetype i = indexOf(key);
    // A missing key gives an invalid QVariant, whereas a JSON null from the parser is a valid one
    // that holds nullptr.
    return i >= 0 ? entries_[i].second : QVariant();
}

QStringList OrderedMap::keys() const
{
    QStringList out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.append(e.first);
    return out;
}

QVariantMap OrderedMap::toVariantMap() const
{
    QVariantMap out;
    for (const auto& [key, value] : entries_)
        out.insert(key, OrderedJson::toPlainVariant(value));
    return out;
}

namespace {

void writeString(QByteArray& out, const QString& text)
{
    out += '"';
    // Most texts are plain ASCII: copy them without a UTF-8 conversion.
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Characters from 0x80 up need several UTF-8 bytes, and the others named here need an
        // escape. A single one sends the whole text to the slower loop below.
        if (u >= 0x80 || u < 0x20 || u == u'"' || u == u'\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        for (const QChar c : text)
            out += static_cast<char>(c.unicode());
        out += '"';
        return;
    }
    // Escaping byte by byte works on UTF-8 because each byte of a multi-byte character is 0x80 or
    // higher and cannot be taken for a quote or a control character.
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        // char can be signed; without the cast such bytes would be negative and fall under the
        // test for control characters.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Declared ahead because the object and list writers call it and it calls them.
void writeValue(QByteArray& out, const QVariant& value);

void writeObject(QByteArray& out, const OrderedMap& map)
{
    out += '{';
    bool first = true;
    for (const auto& [key, value] : map.entries()) {
        if (!first)
            out += ',';
        first = false;
        writeString(out, key);
        out += ':';
        writeValue(out, value);
    }
    out += '}';
}

template <typename Map> void writePlainObject(QByteArray& out, const Map& map)
{
    // A QVariantHash has no fixed order, so the keys are sorted to let equal maps give equal text.
    // Each value is then looked up by its key.
    QStringList keys = map.keys();
    keys.sort();
    out += '{';
    bool first = true;
    for (const QString& key : keys) {
        if (!first)
            out += ',';
        first = false;
        writeString(out, key);
        out += ':';
        writeValue(out, map.value(key));
    }
    out += '}';
}

void writeList(QByteArray& out, const QVariantList& list)
{
    out += '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ',';
        writeValue(out, list[i]);
    }
    out += ']';
}

void writeValue(QByteArray& out, const QVariant& value)
{
    // Covers an invalid QVariant as well as the nullptr the parser stores, so a null survives
    // being read and written again.
    if (!value.isValid() || value.isNull()) {
        out += "null";
        return;
    }
    const QMetaType type = value.metaType();
    // This type and CloudTimestamp have no constant in QMetaType that could serve as a case label,
    // so both are tested before the switch.
    if (type == QMetaType::fromType<OrderedMap>()) {
        writeObject(out, value.value<OrderedMap>());
        return;
    }
    if (type == QMetaType::fromType<CloudTimestamp>()) {
        // A timestamp is moved to UTC before it is written; a plain QDateTime further down is
        // passed on without conversion.
        writeString(
            out, CloudTime::isoText(value.value<CloudTimestamp>().toLocalDateTime().toUTC()));
        return;
    }
    switch (type.id()) {
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        out += QByteArray::number(value.toLongLong());
        return;
    // Unsigned types have their own conversion, so that a value above the signed 64-bit maximum is
    // not written as a negative number.
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        out += QByteArray::number(value.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // JSON has no NaN or infinity. The test comes first because doubleChars() would write them
        // as 0, which reads like a real value.
        if (!std::isfinite(d)) {
            out += "null";
        } else {
            char buf[64];
            // doubleChars() leaves a point in whole values, so 1500.0 is read back as a double and
            // not as an integer.
            out.append(buf, static_cast<qsizetype>(Money::doubleChars(d, buf, sizeof buf)));
        }
        return;
    }
    case QMetaType::QString:
        writeString(out, value.toString());
        return;
    case QMetaType::QByteArray:
        // The bytes are taken as UTF-8 text, so bytes that are not valid UTF-8 do not come back
        // the same.
        writeString(out, QString::fromUtf8(value.toByteArray()));
        return;
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& s : value.toStringList())
            list.append(s);
        writeList(out, list);
        return;
    }
    case QMetaType::QVariantList:
        writeList(out, value.toList());
        return;
    case QMetaType::QVariantMap:
        writePlainObject(out, value.toMap());
        return;
    case QMetaType::QVariantHash:
        writePlainObject(out, value.toHash());
        return;
    case QMetaType::QDateTime:
        writeString(out, CloudTime::isoText(value.toDateTime()));
        return;
    // Qt's JSON types are unwrapped and sent through this method again. Objects become a
    // QVariantMap on the way, so their keys come out sorted.
    case QMetaType::QJsonValue:
        writeValue(out, value.toJsonValue().toVariant());
        return;
    case QMetaType::QJsonObject:
        writeValue(out, value.toJsonObject().toVariantMap());
        return;
    case QMetaType::QJsonArray:
        writeValue(out, value.toJsonArray().toVariantList());
        return;
    default:
        break;
    }
    // Any other type is written as its text if it converts to one, else as null, so that a key or
    // a comma is still followed by a value.
    if (value.canConvert<QString>())
        writeString(out, value.toString());
    else
        out += "null";
}

// Recursive-descent reader over UTF-8 JSON text.
class Parser {
public:
    // Only pointers into the text are kept, so the byte array must outlive the parser.
    explicit Parser(const QByteArray& text)
        : p_(text.constData())
        , end_(text.constData() + text.size())
    {
    }

    QVariant parseDocument()
    {
        skipBlanks();
        QVariant v = parseValue(0);
        if (!ok_)
            return {};
        skipBlanks();
        // Nothing but blanks may follow the value: "{} x" fails although the object itself was
        // read.
        if (p_ != end_)
            return {};
        return v;
    }

private:
    // Limits the recursion so that deep nesting cannot use up the stack. The outermost value has
    // depth 0 and each object or array adds one, so a value inside 256 of them is still read and
    // one inside 257 fails.
    static constexpr int kMaxDepth = 256;

    // The flag is not set back anywhere; the reading loops test it and so unwind.
    void fail() { ok_ = false; }

    void skipBlanks()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }

    bool literal(const char* word)
    {
        const char* q = p_;
        for (const char* w = word; *w; ++w, ++q)
            if (q == end_ || *q != *w)
                return false;
        // The cursor moves only after a full match. What follows the word is left to the caller,
        // so in [truex] the x fails because neither a comma nor a bracket was found.
        p_ = q;
        return true;
    }

    QVariant parseValue(int depth)
    {
        // Nested values pass through here as well, so this one test stops a parse that has failed,
        // one that is too deep and one whose text ends where a value is due. It also guards the
        // read of *p_ below.
        if (!ok_ || depth > kMaxDepth || p_ == end_) {
            fail();
            return {};
        }
        switch (*p_) {
        case '{':
            return parseObject(depth);
        case '[':
            return parseArray(depth);
        case '"':
            return parseString();
        case 't':
            if (literal("true"))
                return true;
            break;
        case 'f':
            if (literal("false"))
                return false;
            break;
        case 'n':
            // A valid QVariant that holds nullptr, so that a null in the text differs from the
            // invalid QVariant that reports failure.
            if (literal("null"))
                return QVariant::fromValue(nullptr);
            break;
        default:
            return parseNumber();
        }
        // Reached when a word begins like true, false or null but is spelled differently.
        fail();
        return {};
    }

    QVariant parseObject(int depth)
    {
        // Steps over the brace parseValue() has already seen.
        ++p_;
        OrderedMap map;
        skipBlanks();
        // The empty object is settled before the loop, which demands a key each time round; that
        // is why {} is read but {"a":1,} fails.
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return QVariant::fromValue(map);
        }
        while (ok_) {
            skipBlanks();
            if (p_ == end_ || *p_ != '"') {
                fail();
                break;
            }
            const QString key = parseString().toString();
            skipBlanks();
            // ok_ is tested as well because a key that failed to parse arrives here as an empty
            // text.
            if (!ok_ || p_ == end_ || *p_ != ':') {
                fail();
                break;
            }
            ++p_;
            skipBlanks();
            const QVariant value = parseValue(depth + 1);
            // A repeated key keeps its first place and takes the last value. After a failed value
            // the map may still be filled and returned, but ok_ is then false and parseDocument()
            // discards it.
            map.insert(key, value);
            skipBlanks();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == '}') {
                ++p_;
                return QVariant::fromValue(map);
            }
            fail();
        }
        return {};
    }

    QVariant parseArray(int depth)
    {
        ++p_;
        QVariantList list;
        skipBlanks();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return list;
        }
        while (ok_) {
            skipBlanks();
            // After a comma a value must follow: in [1,] parseValue() meets the bracket, hands it
            // to parseNumber() and fails.
            list.append(parseValue(depth + 1));
            skipBlanks();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == ']') {
                ++p_;
                return list;
            }
            fail();
        }
        return {};
    }

    int hex4()
    {
        // Checked once for all four digits, so the loop can read without comparing against the
        // end.
        if (end_ - p_ < 4) {
            fail();
            return 0;
        }
        int v = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            const char c = *p_;
            // Each digit moves the earlier ones up by four bits: 00e9 runs through 0, 0, 14 and
            // 233.
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else {
                fail();
                return 0;
            }
        }
        return v;
    }

    QVariant parseString()
    {
        ++p_;
        QByteArray raw;
        QString out;
        auto flushRaw = [&] {
            out += QString::fromUtf8(raw);
            raw.clear();
        };
        while (ok_) {
            if (p_ == end_) {
                fail();
                break;
            }
            const char c = *p_++;
            if (c == '"') {
                flushRaw();
                return out;
            }
            // JSON allows control characters in a text only as escapes, so a raw line break fails
            // the document.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail();
                break;
            }
            if (c != '\\') {
                raw += c;
                continue;
            }
            if (p_ == end_) {
                fail();
                break;
            }
            const char e = *p_++;
            switch (e) {
            case '"':
                raw += '"';
                break;
            case '\\':
                raw += '\\';
                break;
            case '/':
                raw += '/';
                break;
            case 'b':
                raw += '\b';
                break;
            case 'f':
                raw += '\f';
                break;
            case 'n':
                raw += '\n';
                break;
            case 'r':
                raw += '\r';
                break;
            case 't':
                raw += '\t';
                break;
            case 'u': {
                flushRaw();
                const int unit = hex4();
                // This break leaves only the switch; the loop then ends because ok_ is false.
                if (!ok_)
                    break;
                if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\'
                    && p_[1] == 'u') {
                    p_ += 2;
                    const int low = hex4();
                    if (ok_ && low >= 0xDC00 && low <= 0xDFFF) {
                        out += QChar(static_cast<char16_t>(unit));
                        out += QChar(static_cast<char16_t>(low));
                    } else {
                        out += QChar(QChar::ReplacementCharacter);
                        if (ok_)
                            out += QChar(static_cast<char16_t>(low));
                    }
                } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                    // A surrogate with no second escape to pair with is no character by itself, so
                    // U+FFFD takes its place and the parse goes on.
                    out += QChar(QChar::ReplacementCharacter);
                } else {
                    out += QChar(static_cast<char16_t>(unit));
                }
                break;
            }
            default:
                fail();
            }
        }
        return {};
    }

    QVariant parseNumber()
    {
        // The span is checked against JSON's grammar first and converted afterwards, because
        // from_chars alone would accept forms JSON forbids, such as "01" or "inf".
        const char* start = p_;
        bool integral = true;
        if (p_ != end_ && *p_ == '-')
            ++p_;
        if (p_ == end_ || !(*p_ >= '0' && *p_ <= '9')) {
            fail();
            return {};
        }
        // A leading zero stands alone: 012 stops after the 0, and the caller then refuses the 1 it
        // finds.
        if (*p_ == '0')
            ++p_;
        else
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        if (p_ != end_ && *p_ == '.') {
            // A point or an exponent makes a double even of a whole value: 1500 is an integer,
            // 1500.0 and 15e2 are doubles.
            integral = false;
            ++p_;
            if (p_ == end_ || !(*p_ >= '0' && *p_ <= '9')) {
                fail();
                return {};
            }
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || !(*p_ >= '0' && *p_ <= '9')) {
                fail();
                return {};
            }
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        }
        if (integral) {
            qlonglong v = 0;
            const auto [ptr, ec] = std::from_chars(start, p_, v);
            // An integer beyond the signed 64-bit range, such as 9223372036854775808, does not fit
            // here and is read as a double below.
            if (ec == std::errc() && ptr == p_)
                return v;
        }
        double d = 0.0;
        const auto [ptr, ec] = std::from_chars(start, p_, d);
        // A number too large for a double, such as 1e999, fails the document instead of turning
        // into infinity.
        if (ec != std::errc() || ptr != p_ || !std::isfinite(d)) {
            fail();
            return {};
        }
        return d;
    }

    const char* p_;
    const char* end_;
    bool ok_ = true;
};

} // namespace

QByteArray OrderedJson::write(const OrderedMap& map)
{
    QByteArray out;
    // Space set aside at the start saves regrowing the array for small documents; larger ones
    // still grow as needed.
    out.reserve(1024);
    writeObject(out, map);
    return out;
}

QByteArray OrderedJson::write(const QVariant& value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

QVariant OrderedJson::parse(const QByteArray& json)
{
    return Parser(json).parseDocument();
}

std::optional<OrderedMap> OrderedJson::parseObject(const QByteArray& json)
{
    const QVariant v = parse(json);
    // Text that does not parse and valid JSON whose outermost value is a list, a number or null
    // both end here.
    if (v.metaType() != QMetaType::fromType<OrderedMap>())
        return std::nullopt;
    return v.value<OrderedMap>();
}

QVariant OrderedJson::toPlainVariant(const QVariant& value)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<OrderedMap>())
        return value.value<OrderedMap>().toVariantMap();
    if (type.id() == QMetaType::QVariantList) {
        // The list is a copy, so replacing its items leaves the caller's value as it was.
        QVariantList list = value.toList();
        for (QVariant& item : list)
            item = toPlainVariant(item);
        return list;
    }
    // A QVariantMap is walked too, since an OrderedMap can sit further down inside it.
    if (type.id() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = toPlainVariant(it.value());
        return map;
    }
    // Values of other types, a CloudTimestamp among them, pass through unchanged.
    return value;
}

} // namespace kivora

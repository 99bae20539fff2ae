/*
 * Classifies QVariants by their stored type and reads them leniently or strictly. The predicates
 * look at the metatype and convert nothing, so the text "12" is not a number; number() and the
 * strict readers ask a predicate before they convert. text() calls itself for the items of lists
 * and maps, after toList() and toMap() have brought these to one type. The strict readers take one
 * key and throw when a present value is of another kind, while first() and textOf() try several
 * keys and accept any kind.
 */
#include "core/utils/cloud_value.h"

#include "core/platform/cloud_timestamp.h"
#include "core/utils/document_format_error.h"
#include "core/utils/money.h"
#include "core/utils/ordered_json.h"

#include <QDateTime>

#include <cmath>

namespace kivora {

bool CloudValue::isPresent(const QVariant& value)
{
    // A JSON null from the parser is a valid QVariant that holds nullptr, so isValid() alone would
    // count it as present.
    return value.isValid() && !value.isNull();
}

bool CloudValue::isInteger(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool CloudValue::isNumber(const QVariant& value)
{
    const int id = value.metaType().id();
    return isInteger(value) || id == QMetaType::Double || id == QMetaType::Float;
}

bool CloudValue::isText(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

bool CloudValue::isBool(const QVariant& value)
{
    return value.metaType().id() == QMetaType::Bool;
}

bool CloudValue::isList(const QVariant& value)
{
    // These are the two types toList() can read, so a value that passes here does not come back
    // empty for its type.
    const int id = value.metaType().id();
    return id == QMetaType::QVariantList || id == QMetaType::QStringList;
}

bool CloudValue::isMap(const QVariant& value)
{
    const int id = value.metaType().id();
    // OrderedMap has no constant in QMetaType, so it is compared by metatype instead of by id.
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash
        || value.metaType() == QMetaType::fromType<OrderedMap>();
}

QVariantList CloudValue::toList(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString& s : value.toStringList())
            out.append(s);
        return out;
    }
    if (value.metaType().id() == QMetaType::QVariantList)
        return value.toList();
    // A value that is no list gives the same result as an empty list; callers that must tell them
    // apart ask isList() first.
    return {};
}

QVariantMap CloudValue::toMap(const QVariant& value)
{
    // The insertion order is lost here, since a QVariantMap sorts by key. Nested OrderedMaps are
    // converted too.
    if (value.metaType() == QMetaType::fromType<OrderedMap>())
        return value.value<OrderedMap>().toVariantMap();
    const int id = value.metaType().id();
    if (id == QMetaType::QVariantMap)
        return value.toMap();
    if (id == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    return {};
}

double CloudValue::number(const QVariant& value)
{
    if (!isNumber(value))
        return 0.0;
    const double d = value.toDouble();
    return std::isfinite(d) ? d : 0.0;
}

QString CloudValue::text(const QVariant& value)
{
    // Inside a list a null leaves an empty item: 1 and null read "[1, ]".
    if (!isPresent(value))
        return {};
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<CloudTimestamp>())
        return value.value<CloudTimestamp>().toString();
    if (type == QMetaType::fromType<OrderedMap>() || type.id() == QMetaType::QVariantMap
        || type.id() == QMetaType::QVariantHash) {
        // Going through toMap() puts the keys in ascending order, whatever order the source had: b
        // = 2 and a = 1 read "{a: 1, b: 2}".
        const QVariantMap map = toMap(value);
        QStringList parts;
        for (auto it = map.begin(); it != map.end(); ++it)
            parts.append(it.key() + QStringLiteral(": ") + text(it.value()));
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    switch (type.id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Named before doubleText() is called, which would write NaN and the infinities as "0".
        if (std::isnan(d))
            return QStringLiteral("NaN");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        return Money::doubleText(d);
    }
    case QMetaType::QDateTime:
        return CloudTime::isoText(value.toDateTime());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant& item : toList(value))
            parts.append(text(item));
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    default:
        break;
    }
    if (isInteger(value))
        return QString::number(value.toLongLong());
    return value.toString();
}

QVariant CloudValue::first(const QVariantMap& map, std::initializer_list<const char*> keys)
{
    // The order of the keys decides, not that of the map, and a null does not end the search: for
    // "name" then "title", a null name gives the title.
    for (const char* key : keys) {
        const QVariant v = map.value(QLatin1String(key));
        if (isPresent(v))
            return v;
    }
    return {};
}

QString CloudValue::textOf(
    const QVariantMap& map, std::initializer_list<const char*> keys, const QString& fallback)
{
    // The fallback stands for absence only; a present but empty text is returned as it is.
    const QVariant v = first(map, keys);
    return isPresent(v) ? text(v) : fallback;
}

QString CloudValue::strictText(const QVariantMap& map, const char* key, const QString& fallback)
{
    const QVariant v = map.value(QLatin1String(key));
    if (!isPresent(v))
        return fallback;
    // Without this test toString() would turn the number 5 into "5" and hide the wrong kind.
    if (!isText(v))
        throw DocumentFormatError(QLatin1String(key), QStringLiteral("a text"));
    return v.toString();
}

std::optional<double> CloudValue::strictNumber(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (!isPresent(v))
        return std::nullopt;
    if (!isNumber(v))
        throw DocumentFormatError(QLatin1String(key), QStringLiteral("a number"));
    // Absence was answered with nullopt above, so a 0 here was stored or comes from a number that
    // is not finite.
    return number(v);
}

bool CloudValue::strictBool(const QVariantMap& map, const char* key, bool fallback)
{
    const QVariant v = map.value(QLatin1String(key));
    if (!isPresent(v))
        return fallback;
    // Only a real truth value passes; 1 and "true" throw, although QVariant could convert them.
    if (!isBool(v))
        throw DocumentFormatError(QLatin1String(key), QStringLiteral("a truth value"));
    return v.toBool();
}

} // namespace kivora

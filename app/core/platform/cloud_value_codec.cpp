/*
 * Translates values between QVariant and CBOR by recursion: maps and lists hand their elements
 * back to encode() or decode(), so nesting keeps its shape. Timestamps and server-computed field
 * values have no plain CBOR counterpart and travel as tagged values. The two directions are not
 * fully symmetric, because field values are only encoded and a QDateTime comes back as a
 * CloudTimestamp.
 */
#include "core/platform/cloud_value_codec.h"

#include "core/platform/cloud_field_value.h"
#include "core/platform/cloud_timestamp.h"
#include "core/utils/ordered_json.h"

#include <QCborArray>
#include <QDateTime>

namespace kivora {

namespace {

// The keys 1 and -9 must agree with those decode() reads. An instant of 1.5 seconds becomes {1: 1,
// -9: 500000000} under the timestamp tag.
QCborValue timestampValue(const CloudTimestamp& ts)
{
    QCborMap m;
    m.insert(1, ts.seconds());
    m.insert(-9, ts.nanoseconds());
    return QCborValue(QCborTag(CloudValueCodec::timestampTag), m);
}

} // namespace

QCborValue CloudValueCodec::encode(const QVariant& value)
{
    // Invalid and null variants both become CBOR null, so a map key with such a value is still
    // sent.
    if (!value.isValid() || value.isNull()) {
        return QCborValue(QCborValue::Null);
    }
    if (const auto ts = CloudTimestamp::fromVariant(value)) {
        return timestampValue(*ts);
    }
    const int type = value.metaType().id();
    if (type == qMetaTypeId<CloudFieldValue>()) {
        const auto field = value.value<CloudFieldValue>();
        QCborArray a;
        switch (field.kind()) {
        case CloudFieldValue::Kind::ServerTimestamp:
            a.append(QStringLiteral("serverTimestamp"));
            break;
        case CloudFieldValue::Kind::Increment:
            a.append(QStringLiteral("increment"));
            // The amount goes through encode() so that its number kind is kept: an integer 5 gives
            // ["increment", 5], and 2.5 stays a double.
            a.append(encode(field.amount()));
            break;
        case CloudFieldValue::Kind::Delete:
            a.append(QStringLiteral("delete"));
            break;
        }
        return QCborValue(QCborTag(fieldValueTag), a);
    }
    if (type == qMetaTypeId<OrderedMap>()) {
        // Entries go out in key order from here, because QVariantMap sorts its keys; the insertion
        // order is not carried over.
        return encodeMap(value.value<OrderedMap>().toVariantMap());
    }
    switch (type) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return qint64(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QDateTime:
        // This path goes through milliseconds, so the nanoseconds sent are a multiple of
        // 1,000,000.
        return timestampValue(CloudTimestamp::fromDateTime(value.toDateTime()));
    case QMetaType::QVariantMap:
        return encodeMap(value.toMap());
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        // Copying into a sorted map lets hashes share encodeMap() and gives their entries a fixed
        // order.
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            map.insert(it.key(), it.value());
        }
        return encodeMap(map);
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QCborArray a;
        for (const QVariant& v : value.toList()) {
            a.append(encode(v));
        }
        return a;
    }
    default:
        // Other types are sent as their text, which is empty when QVariant has no conversion to a
        // string.
        return value.toString();
    }
}

QCborMap CloudValueCodec::encodeMap(const QVariantMap& map)
{
    QCborMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.insert(it.key(), encode(it.value()));
    }
    return out;
}

QVariant CloudValueCodec::decode(const QCborValue& value)
{
    // The tag is tested before the type switch, which has no case for tagged values and would turn
    // a timestamp into null.
    if (value.isTag() && value.tag() == QCborTag(timestampTag)) {
        const QCborMap m = value.taggedValue().toMap();
        // A missing or non-integer part reads as 0, and the constructor brings nanoseconds outside
        // their range back into it.
        return CloudTimestamp(m.value(1).toInteger(), m.value(-9).toInteger()).toVariant();
    }
    switch (value.type()) {
    case QCborValue::Integer:
        // Integers come back as 64-bit values whatever width was encoded, so code that compares
        // exact types must expect qlonglong.
        return QVariant::fromValue(qlonglong(value.toInteger()));
    case QCborValue::Double:
        return value.toDouble();
    case QCborValue::True:
    case QCborValue::False:
        return value.toBool();
    case QCborValue::String:
        return value.toString();
    case QCborValue::ByteArray:
        return value.toByteArray();
    case QCborValue::Map:
        return decodeMap(value.toMap());
    case QCborValue::Array: {
        QVariantList list;
        for (const QCborValue& v : value.toArray()) {
            list.append(decode(v));
        }
        return list;
    }
    default:
        // Null: a held value that is null, not a missing one.
        return QVariant::fromValue(nullptr);
    }
}

QVariantMap CloudValueCodec::decodeMap(const QCborMap& map)
{
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.insert(it.key().toString(), decode(it.value()));
    }
    return out;
}

} // namespace kivora

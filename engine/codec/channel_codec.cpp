/*
 * Converts method calls, results and errors to CBOR bytes and back, keeping no state between
 * calls. A reply is an array whose first integer tells decodeEnvelope which shape to expect. Bad
 * input comes back as nullopt or as the Malformed kind.
 */
#include "kivora/channel_codec.h"

#include <QCborArray>
#include <QCborMap>

namespace kivora::channel_codec {

namespace {

constexpr qint64 successTag = 0;
constexpr qint64 errorTag = 1;

} // namespace

QByteArray encodeMethodCall(const MethodCall& call)
{
    QCborMap map;
    map.insert(QStringLiteral("method"), call.method);
    map.insert(QStringLiteral("args"), call.arguments);
    return map.toCborValue().toCbor();
}

std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes)
{
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !value.isMap()) {
        return std::nullopt;
    }
    const QCborMap map = value.toMap();
    const QCborValue method = map.value(QStringLiteral("method"));
    if (!method.isString() || method.toString().isEmpty()) {
        return std::nullopt;
    }
    // A missing "args" key still decodes; the arguments are then an undefined value.
    return MethodCall { method.toString(), map.value(QStringLiteral("args")) };
}

QByteArray encodeSuccess(const QCborValue& result)
{
    return QCborArray { successTag, result }.toCborValue().toCbor();
}

QByteArray encodeError(const ChannelError& error)
{
    // Unset details are written as undefined, keeping the four elements decodeEnvelope requires.
    return QCborArray { errorTag, error.code, error.message, error.details }.toCborValue().toCbor();
}

ChannelEnvelope decodeEnvelope(const QByteArray& bytes)
{
    ChannelEnvelope envelope;
    // Tested before parsing, since empty bytes are not valid CBOR and would end as Malformed.
    if (bytes.isEmpty()) {
        envelope.kind = ChannelEnvelope::Kind::NotImplemented;
        return envelope;
    }
    // Stays in force for arrays matching neither shape, such as [0] or [2, 5].
    envelope.kind = ChannelEnvelope::Kind::Malformed;
    QCborParserError parseError;
    const QCborValue value = QCborValue::fromCbor(bytes, &parseError);
    if (parseError.error != QCborError::NoError || !value.isArray()) {
        return envelope;
    }
    const QCborArray array = value.toArray();
    // toInteger() gives 0 for a text, so without isInteger() ["x", 5] would pass as a success.
    if (array.size() == 2 && array.at(0).isInteger() && array.at(0).toInteger() == successTag) {
        envelope.kind = ChannelEnvelope::Kind::Success;
        envelope.result = array.at(1);
    } else if (array.size() == 4 && array.at(0).isInteger() && array.at(0).toInteger() == errorTag
        && array.at(1).isString()) {
        envelope.kind = ChannelEnvelope::Kind::Error;
        envelope.error.code = array.at(1).toString();
        // A message that is not text becomes empty; only the code must be a string.
        envelope.error.message = array.at(2).toString();
        envelope.error.details = array.at(3);
    }
    return envelope;
}

} // namespace kivora::channel_codec

#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QVariant>
#include <QVariantMap>

namespace kivora {

// Document values between the application (QVariant, with CloudTimestamp for times and
// CloudFieldValue for values the server works out) and the cloud plugins' channel (CBOR).
// Integers stay integers and doubles stay doubles; a QDateTime goes as a timestamp.
struct CloudValueCodec {
    // CBOR tags the plugins use: tag 1001 (extended time) over {1: seconds, -9: nanoseconds},
    // and a tag of ours over ["serverTimestamp"], ["increment", n] or ["delete"].
    static constexpr quint64 timestampTag = 1001;
    static constexpr quint64 fieldValueTag = 4937286;

    static QCborValue encode(const QVariant& value);
    static QCborMap encodeMap(const QVariantMap& map);
    static QVariant decode(const QCborValue& value);
    static QVariantMap decodeMap(const QCborMap& map);
};

} // namespace kivora

/*
 * Builds a snapshot from the channel's CBOR map, where absent keys leave empty texts or false.
 */
#include "core/platform/document_snapshot.h"

#include "core/platform/cloud_value_codec.h"

namespace kivora {

DocumentSnapshot DocumentSnapshot::fromChannel(const QCborMap& value)
{
    DocumentSnapshot s;
    s.path_ = value.value(QStringLiteral("path")).toString();
    s.id_ = value.value(QStringLiteral("id")).toString();
    s.exists_ = value.value(QStringLiteral("exists")).toBool();
    // Fields are decoded only for an existing document, so a missing one has empty data whatever
    // the map holds.
    if (s.exists_) {
        s.data_ = CloudValueCodec::decodeMap(value.value(QStringLiteral("data")).toMap());
    }
    s.fromCache_ = value.value(QStringLiteral("fromCache")).toBool();
    s.updateTime_ = value.value(QStringLiteral("updateTime")).toString();
    return s;
}

} // namespace kivora

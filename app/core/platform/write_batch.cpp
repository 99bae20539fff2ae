/*
 * Collects document writes as CBOR maps and sends them in one "commit" call. Each adding method
 * encodes its data at once, appends one entry in call order and returns the batch for chaining.
 * Nothing reaches the channel before commit(), which leaves the list as it was, so a second
 * commit() would send the same writes again.
 */
#include "core/platform/write_batch.h"

#include "core/platform/cloud_value_codec.h"

#include <QCborMap>

namespace kivora {

WriteBatch::WriteBatch(CloudDocumentsChannelPtr channel)
    : channel_(std::move(channel))
{
}

WriteBatch& WriteBatch::set(const DocumentReference& document, const QVariantMap& data, bool merge)
{
    QCborMap write;
    write.insert(QStringLiteral("op"), QStringLiteral("set"));
    write.insert(QStringLiteral("path"), document.path());
    write.insert(QStringLiteral("data"), CloudValueCodec::encodeMap(data));
    // The flag is sent even when false, so the receiver always sees which kind of set is meant.
    write.insert(QStringLiteral("merge"), merge);
    writes_.append(write);
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& document, const QVariantMap& data)
{
    QCborMap write;
    write.insert(QStringLiteral("op"), QStringLiteral("update"));
    write.insert(QStringLiteral("path"), document.path());
    write.insert(QStringLiteral("data"), CloudValueCodec::encodeMap(data));
    writes_.append(write);
    return *this;
}

WriteBatch& WriteBatch::updateIfUnchanged(
    const DocumentReference& document, const QVariantMap& data, const QString& updateTime)
{
    QCborMap write;
    write.insert(QStringLiteral("op"), QStringLiteral("update"));
    write.insert(QStringLiteral("path"), document.path());
    write.insert(QStringLiteral("data"), CloudValueCodec::encodeMap(data));
    // This field is the sole difference from a plain update(): the operation name stays "update",
    // and its presence carries the condition.
    write.insert(QStringLiteral("updateTime"), updateTime);
    writes_.append(write);
    return *this;
}

WriteBatch& WriteBatch::create(const DocumentReference& document, const QVariantMap& data)
{
    QCborMap write;
    write.insert(QStringLiteral("op"), QStringLiteral("create"));
    write.insert(QStringLiteral("path"), document.path());
    write.insert(QStringLiteral("data"), CloudValueCodec::encodeMap(data));
    writes_.append(write);
    return *this;
}

WriteBatch& WriteBatch::remove(const DocumentReference& document)
{
    QCborMap write;
    write.insert(QStringLiteral("op"), QStringLiteral("delete"));
    write.insert(QStringLiteral("path"), document.path());
    writes_.append(write);
    return *this;
}

QCoro::Task<std::optional<CloudTimestamp>> WriteBatch::commit() const
{
    // The coroutine holds its own reference to the channel, and the arguments hold a copy of the
    // writes, so the batch may be destroyed while the reply is awaited, as with a temporary batch.
    const CloudDocumentsChannelPtr channel = channel_;
    QCborMap arguments;
    arguments.insert(QStringLiteral("writes"), writes_);
    const QCborValue reply = co_await channel->invoke(QStringLiteral("commit"), arguments);
    co_return CloudTimestamp::fromVariant(
        CloudValueCodec::decode(reply.toMap().value(QStringLiteral("commitTime"))));
}

} // namespace kivora

/*
 * Turns operations on one document path into channel calls. Reads use "get", while set, update and
 * remove each build a write map and send it through the same "commit" call as a list of one.
 * Related references come from cutting or extending the path and need no call.
 */
#include "core/platform/document_reference.h"

#include "core/platform/cloud_value_codec.h"
#include "core/platform/collection_reference.h"

#include <QCborArray>

namespace kivora {

namespace {

// Both parameters are by value, so the coroutine holds the channel and the write itself and does
// not depend on the reference that started it.
QCoro::Task<void> commitOne(CloudDocumentsChannelPtr channel, QCborMap write)
{
    QCborMap arguments;
    arguments.insert(QStringLiteral("writes"), QCborArray { write });
    co_await channel->invoke(QStringLiteral("commit"), arguments);
}

QCborMap writeOf(const QString& op, const QString& path)
{
    QCborMap write;
    write.insert(QStringLiteral("op"), op);
    write.insert(QStringLiteral("path"), path);
    return write;
}

} // namespace

DocumentReference::DocumentReference(CloudDocumentsChannelPtr channel, QString path)
    : channel_(std::move(channel))
    , path_(std::move(path))
{
}

QString DocumentReference::id() const
{
    return path_.section(QLatin1Char('/'), -1);
}

CollectionReference DocumentReference::parent() const
{
    // Drops the last segment, so "businesses/b1/customers/c1" gives the collection
    // "businesses/b1/customers".
    return CollectionReference(channel_, path_.section(QLatin1Char('/'), 0, -2));
}

CollectionReference DocumentReference::collection(const QString& relativePath) const
{
    return CollectionReference(channel_, path_ + QLatin1Char('/') + relativePath);
}

QCoro::Task<DocumentSnapshot> DocumentReference::get() const
{
    // A local copy of the channel pointer keeps the channel alive during the wait, even when the
    // reference was a temporary.
    const CloudDocumentsChannelPtr channel = channel_;
    QCborMap arguments;
    arguments.insert(QStringLiteral("path"), path_);
    const QCborValue result = co_await channel->invoke(QStringLiteral("get"), arguments);
    co_return DocumentSnapshot::fromChannel(result.toMap());
}

QCoro::Task<void> DocumentReference::set(QVariantMap data, bool merge) const
{
    QCborMap write = writeOf(QStringLiteral("set"), path_);
    write.insert(QStringLiteral("data"), CloudValueCodec::encodeMap(data));
    write.insert(QStringLiteral("merge"), merge);
    // This method is not a coroutine itself: the write is complete before commitOne() starts, and
    // its task is handed straight to the caller, who receives any exception on awaiting it.
    return commitOne(channel_, write);
}

QCoro::Task<void> DocumentReference::update(QVariantMap data) const
{
    QCborMap write = writeOf(QStringLiteral("update"), path_);
    write.insert(QStringLiteral("data"), CloudValueCodec::encodeMap(data));
    return commitOne(channel_, write);
}

QCoro::Task<void> DocumentReference::remove() const
{
    return commitOne(channel_, writeOf(QStringLiteral("delete"), path_));
}

std::unique_ptr<DocumentSnapshotStream> DocumentReference::snapshots(QObject* parent) const
{
    return std::make_unique<DocumentSnapshotStream>(channel_, path_, parent);
}

} // namespace kivora

/*
 * Builds document references by joining ids to the collection's path, and creates documents either
 * under an id made on the device or through an "add" write. References and batches made here share
 * this collection's channel. Only add() talks to the channel; the other methods work on the path
 * or the channel pointer alone.
 */
#include "core/platform/collection_reference.h"

#include "core/platform/cloud_value_codec.h"

#include <QCborArray>
#include <QRandomGenerator>

namespace kivora {

CollectionReference::CollectionReference(CloudDocumentsChannelPtr channel, QString path)
    : CloudQuery(std::move(channel), std::move(path))
{
}

QString CollectionReference::id() const
{
    // The last path segment, so "businesses/b1/customers" gives "customers".
    return collection_.section(QLatin1Char('/'), -1);
}

DocumentReference CollectionReference::doc(const QString& id) const
{
    return DocumentReference(channel_, collection_ + QLatin1Char('/') + id);
}

WriteBatch CollectionReference::batch() const
{
    return WriteBatch(channel_);
}

DocumentReference CollectionReference::newDocument() const
{
    return doc(autoId());
}

QString CollectionReference::autoId()
{
    static constexpr char alphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The array also holds the terminating zero, which must not be drawn. That leaves 62
    // characters, and bounded() excludes its upper limit, so the index runs from 0 to 61.
    constexpr int alphabetSize = sizeof(alphabet) - 1;
    QString id;
    id.reserve(20);
    // The system generator: ids of different devices must not collide.
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 20; ++i)
        id.append(QLatin1Char(alphabet[random->bounded(alphabetSize)]));
    return id;
}

QCoro::Task<DocumentReference> CollectionReference::add(QVariantMap data) const
{
    // The coroutine keeps its own channel pointer, so after the wait it can build the result even
    // if this reference, often a temporary, is gone.
    const CloudDocumentsChannelPtr channel = channel_;
    QCborMap write;
    write.insert(QStringLiteral("op"), QStringLiteral("add"));
    write.insert(QStringLiteral("path"), collection_);
    write.insert(QStringLiteral("data"), CloudValueCodec::encodeMap(data));
    QCborMap arguments;
    arguments.insert(QStringLiteral("writes"), QCborArray { write });
    const QCborValue result = co_await channel->invoke(QStringLiteral("commit"), arguments);
    // One write was sent, so its entry is the first under "added"; it is used as the full path of
    // the new document.
    co_return DocumentReference(
        channel, result.toMap().value(QStringLiteral("added")).toArray().at(0).toString());
}

} // namespace kivora

#include "core/platform/collection_reference.h"

#include "core/platform/cloud_value_codec.h"

#include <QCborArray>

namespace kivora {

CollectionReference::CollectionReference(CloudDocumentsChannelPtr channel, QString path)
    : CloudQuery(std::move(channel), std::move(path))
{
}

QString CollectionReference::id() const
{
    return collection_.section(QLatin1Char('/'), -1);
}

DocumentReference CollectionReference::doc(const QString& id) const
{
    return DocumentReference(channel_, collection_ + QLatin1Char('/') + id);
}

QCoro::Task<DocumentReference> CollectionReference::add(QVariantMap data) const
{
    const CloudDocumentsChannelPtr channel = channel_;
    QCborMap write;
    write.insert(QStringLiteral("op"), QStringLiteral("add"));
    write.insert(QStringLiteral("path"), collection_);
    write.insert(QStringLiteral("data"), CloudValueCodec::encodeMap(data));
    QCborMap arguments;
    arguments.insert(QStringLiteral("writes"), QCborArray { write });
    const QCborValue result = co_await channel->invoke(QStringLiteral("commit"), arguments);
    co_return DocumentReference(
        channel, result.toMap().value(QStringLiteral("added")).toArray().at(0).toString());
}

} // namespace kivora

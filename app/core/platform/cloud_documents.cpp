/*
 * Hands out document, collection and batch objects that share one plugin channel; the shared
 * pointer keeps that channel alive even after this client is gone.
 */
#include "core/platform/cloud_documents.h"

#include <QCborMap>

namespace kivora {

CloudDocuments::CloudDocuments(engine::AppMessenger* messenger)
    : channel_(std::make_shared<CloudDocumentsChannel>(messenger))
{
}

CloudDocuments& CloudDocuments::instance()
{
    static CloudDocuments documents;
    return documents;
}

DocumentReference CloudDocuments::doc(const QString& path) const
{
    return DocumentReference(channel_, path);
}

CollectionReference CloudDocuments::collection(const QString& path) const
{
    return CollectionReference(channel_, path);
}

WriteBatch CloudDocuments::batch() const
{
    return WriteBatch(channel_);
}

QCoro::Task<void> CloudDocuments::setPersistenceEnabled(bool enabled) const
{
    // A pointer of the task's own: the channel stays alive through the wait even if this object
    // does not.
    const CloudDocumentsChannelPtr channel = channel_;
    QCborMap arguments;
    arguments.insert(QStringLiteral("persistenceEnabled"), enabled);
    co_await channel->invoke(QStringLiteral("settings"), arguments);
}

} // namespace kivora

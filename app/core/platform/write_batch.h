#pragma once

#include "core/platform/cloud_documents_channel.h"
#include "core/platform/cloud_timestamp.h"
#include "core/platform/document_reference.h"

#include <QCborArray>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// Writes to several documents, committed all or nothing.
class WriteBatch {
public:
    explicit WriteBatch(CloudDocumentsChannelPtr channel);

    WriteBatch& set(const DocumentReference& document, const QVariantMap& data, bool merge = false);
    WriteBatch& update(const DocumentReference& document, const QVariantMap& data);
    // An update only while the document still has the update time read (a snapshot's
    // updateTime()); otherwise the whole commit fails with "failed-precondition".
    WriteBatch& updateIfUnchanged(
        const DocumentReference& document, const QVariantMap& data, const QString& updateTime);
    // Writes a new document; the whole commit fails with "already-exists" when it exists.
    WriteBatch& create(const DocumentReference& document, const QVariantMap& data);
    WriteBatch& remove(const DocumentReference& document);
    qsizetype size() const { return writes_.size(); }

    // Throws CloudException; nothing is written then. Returns the commit time, which every
    // server timestamp of the commit holds; none when the server did not give one.
    QCoro::Task<std::optional<CloudTimestamp>> commit() const;

private:
    CloudDocumentsChannelPtr channel_;
    QCborArray writes_;
};

} // namespace kivora

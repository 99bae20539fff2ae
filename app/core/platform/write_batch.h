#pragma once

#include "core/platform/cloud_documents_channel.h"
#include "core/platform/document_reference.h"

#include <QCborArray>
#include <QVariantMap>

#include <QCoro/QCoroTask>

namespace kivora {

// Writes to several documents, committed all or nothing.
class WriteBatch {
public:
    explicit WriteBatch(CloudDocumentsChannelPtr channel);

    WriteBatch& set(const DocumentReference& document, const QVariantMap& data, bool merge = false);
    WriteBatch& update(const DocumentReference& document, const QVariantMap& data);
    WriteBatch& remove(const DocumentReference& document);
    qsizetype size() const { return writes_.size(); }

    // Throws CloudException; nothing is written then.
    QCoro::Task<void> commit() const;

private:
    CloudDocumentsChannelPtr channel_;
    QCborArray writes_;
};

} // namespace kivora

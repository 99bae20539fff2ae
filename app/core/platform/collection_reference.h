#pragma once

#include "core/platform/cloud_query.h"
#include "core/platform/document_reference.h"

namespace kivora {

// A collection by path ("users", "businesses/b1/customers"); a query over all its documents.
class CollectionReference : public CloudQuery {
public:
    CollectionReference(CloudDocumentsChannelPtr channel, QString path);

    const QString& path() const { return collection_; }
    QString id() const;
    DocumentReference doc(const QString& id) const;
    // A new document with a generated id; throws CloudException.
    QCoro::Task<DocumentReference> add(QVariantMap data) const;
};

} // namespace kivora

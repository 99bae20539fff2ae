#pragma once

#include "core/platform/cloud_query.h"
#include "core/platform/document_reference.h"
#include "core/platform/write_batch.h"

namespace kivora {

// A collection by path ("users", "businesses/b1/customers"); a query over all its documents.
class CollectionReference : public CloudQuery {
public:
    CollectionReference(CloudDocumentsChannelPtr channel, QString path);

    const QString& path() const { return collection_; }
    QString id() const;
    DocumentReference doc(const QString& id) const;
    // A reference with a fresh automatic id (20 letters and digits), made on the device; nothing
    // is written until the caller writes it.
    DocumentReference newDocument() const;
    static QString autoId();
    // A batch on the same client as this collection.
    WriteBatch batch() const;
    // A new document with a generated id; throws CloudException.
    QCoro::Task<DocumentReference> add(QVariantMap data) const;
};

} // namespace kivora

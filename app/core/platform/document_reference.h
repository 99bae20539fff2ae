#pragma once

#include "core/platform/cloud_documents_channel.h"
#include "core/platform/cloud_snapshot_stream.h"
#include "core/platform/document_snapshot.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>

namespace kivora {

class CollectionReference;

// A document by path ("users/u1", "businesses/b1/customers/c1"). Every call throws
// CloudException with the service's code.
class DocumentReference {
public:
    DocumentReference(CloudDocumentsChannelPtr channel, QString path);

    const QString& path() const { return path_; }
    QString id() const;
    CollectionReference parent() const;
    CollectionReference collection(const QString& relativePath) const;

    // From the server; the last known copy, flagged as from the cache, when the server cannot
    // be reached ("unavailable" when there is none).
    QCoro::Task<DocumentSnapshot> get() const;
    // Replaces the document, or with merge changes only the fields given (creating it when
    // missing).
    QCoro::Task<void> set(QVariantMap data, bool merge = false) const;
    // Changes the fields given; fails with "not-found" when the document does not exist. Keys
    // may be dotted paths ("totals.paid").
    QCoro::Task<void> update(QVariantMap data) const;
    QCoro::Task<void> remove() const;
    std::unique_ptr<DocumentSnapshotStream> snapshots(QObject* parent = nullptr) const;

    friend bool operator==(const DocumentReference& a, const DocumentReference& b)
    {
        return a.path_ == b.path_;
    }

private:
    CloudDocumentsChannelPtr channel_;
    QString path_;
};

} // namespace kivora

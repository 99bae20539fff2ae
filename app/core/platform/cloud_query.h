#pragma once

#include "core/platform/cloud_documents_channel.h"
#include "core/platform/cloud_snapshot_stream.h"
#include "core/platform/query_snapshot.h"

#include <QCborArray>
#include <QCborMap>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>

namespace kivora {

// A query over one collection: filters, ordering and a limit. Immutable: each refinement
// gives a new query.
class CloudQuery {
public:
    // Operators: "==", "!=", "<", "<=", ">", ">=", "array-contains", "in",
    // "array-contains-any" (an array field holding any of a list of values).
    CloudQuery where(const QString& field, const QString& op, const QVariant& value) const;
    CloudQuery whereEqualTo(const QString& field, const QVariant& value) const
    {
        return where(field, QStringLiteral("=="), value);
    }
    CloudQuery whereGreaterThan(const QString& field, const QVariant& value) const
    {
        return where(field, QStringLiteral(">"), value);
    }
    CloudQuery orderBy(const QString& field, bool descending = false) const;
    CloudQuery limit(qint64 count) const;

    // From the server, or the last result of the same query (flagged as from the cache) when
    // the server cannot be reached. Throws CloudException.
    QCoro::Task<QuerySnapshot> get() const;
    std::unique_ptr<QuerySnapshotStream> snapshots(QObject* parent = nullptr) const;

    const QString& collectionPath() const { return collection_; }

protected:
    CloudQuery(CloudDocumentsChannelPtr channel, QString collection);
    QCborMap spec() const;

    CloudDocumentsChannelPtr channel_;
    QString collection_;
    QCborArray filters_;
    QCborArray orderBy_;
    std::optional<qint64> limit_;
};

} // namespace kivora

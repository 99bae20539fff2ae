#pragma once

#include "core/sync/remote_documents.h"

#include <QString>

#include <optional>
#include <vector>

namespace kivora {

// One collection under businesses/{businessId}/, the common part of the remote repositories.
// Every id placed in a path is checked to be one segment (InvalidDocumentIdError otherwise).
class BusinessCollection {
public:
    BusinessCollection(CloudDocuments cloud, QString businessId, QString collection);

    const QString& businessId() const { return businessId_; }
    CloudDocuments& cloud() { return cloud_; }
    DocumentReference document(const QString& id) const;
    // businesses/{businessId}/{relativePath}, each segment checked.
    DocumentReference businessDocument(const QStringList& segments) const;
    CollectionReference collection() const;

    QCoro::Task<std::optional<QVariantMap>> fetchRaw(QString id) const;
    void removeInto(WriteBatch& batch, const QString& id) const;
    QCoro::Task<void> deleteDocument(QString id) const;
    // Documents whose "updatedAt" is later than sinceMs, and `field` equal to `value` when a
    // non-empty value is given.
    QCoro::Task<std::vector<RemoteDocument>> fetchUpdatedSince(qint64 sinceMs,
        const QString& field = {}, const std::optional<QString>& value = std::nullopt) const;
    QCoro::Task<std::vector<RemoteDocument>> fetchEvery(const QString& orderField = {}) const;

    // The record's map with "updatedAt" = server time (and more server times when asked).
    static QVariantMap stamped(QVariantMap data, const QStringList& serverTimeKeys = {});

protected:
    CloudDocuments cloud_;
    QString businessId_;
    QString collection_;
};

} // namespace kivora

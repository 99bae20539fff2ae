#pragma once

#include "core/platform/cloud_documents.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace kivora {

// Reports categories and products that users add, one document per name and business type
// in catalog_community_submissions, counted on every submission, for review outside the app.
class CatalogSubmissionService {
public:
    explicit CatalogSubmissionService(CloudDocuments documents);

    // Nothing is submitted for a blank name or without a signed-in uid. Throws CloudException.
    // Each submission commits with a marker users/{uid}/sync_ops/{operationId} that may not
    // exist yet (a fresh id when empty): a call repeated with its operation id after a lost
    // reply counts nothing twice.
    QCoro::Task<void> submitCategory(QString businessType, QString businessTypeName,
        QString categoryName, QString uid, QString operationId = {}) const;
    QCoro::Task<void> submitProduct(QString businessType, QString businessTypeName,
        QString categorySlug, QString productName, QString businessId, QString uid,
        QString unit, QString operationId = {}) const;

    static QString categoryDocumentId(const QString& name, const QString& businessType);
    static QString productDocumentId(const QString& name, const QString& businessType);

private:
    QCoro::Task<void> upsert(QVariantMap data, QString documentId, QString operationId) const;

    CloudDocuments documents_;
};

} // namespace kivora

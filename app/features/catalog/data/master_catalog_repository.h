#pragma once

#include "core/database/tables/master_catalog_tables.h"
#include "core/platform/cloud_documents.h"
#include "features/catalog/data/catalog_submission_service.h"
#include "features/catalog/domain/master_category.h"
#include "features/catalog/domain/master_product.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kivora {

class AppDatabase;

// The shared catalog of a business type, served from the local cache and refreshed from the
// cloud at most once a day. The cloud is only read: new categories go to the local cache
// and to the submissions.
class MasterCatalogRepository {
public:
    using NowMillis = std::function<qint64()>;
    static constexpr qint64 kFreshForMs = 86'400'000;

    MasterCatalogRepository(AppDatabase& db, CloudDocuments documents, NowMillis now = {});

    // By display order, then English name. Throws CatalogOfflineException when nothing is
    // cached and the cloud cannot be reached; any other cloud error as it came.
    QCoro::Task<QList<MasterCategory>> getCategoriesForType(QString businessType) const;
    // By English name.
    QCoro::Task<QList<MasterProduct>> getProductsForType(QString businessType) const;

    // Stores the category in the local cache and reports it as a submission (not awaited).
    // Throws when the business type has no catalog or the local write fails.
    QCoro::Task<MasterCategory> addCommunityCategory(
        QString uid, QString businessType, QString name) const;
    // Never fails its caller.
    QCoro::Task<void> submitCommunityProduct(QString uid, QString businessId, QString businessType,
        QString categorySlug, QString productName, QString unit) const;

    // Background refreshes started so far, for tests and diagnostics.
    int backgroundRefreshes() const;

    // Document to cache row; a field of the wrong kind throws DocumentFormatError.
    static MasterCategoriesTableCompanion categoryRow(
        const QString& id, const QVariantMap& data, const QString& businessType, qint64 cachedAt);
    static MasterProductsTableCompanion productRow(
        const QString& id, const QVariantMap& data, const QString& businessType, qint64 cachedAt);
    static MasterCategory toCategory(const MasterCategoriesTableData& row);
    static MasterProduct toProduct(const MasterProductsTableData& row);

private:
    struct Shared;
    static QCoro::Task<void> ensureFresh(std::shared_ptr<Shared> shared, QString businessType);
    static QCoro::Task<void> fetchFromCloud(std::shared_ptr<Shared> shared, QString businessType);
    static QCoro::Task<void> refreshInBackground(
        std::shared_ptr<Shared> shared, QString businessType);

    std::shared_ptr<Shared> shared_;
};

} // namespace kivora

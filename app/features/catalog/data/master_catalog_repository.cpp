/*
 * Serves the master catalog from local tables that are filled from the cloud. Each read first runs
 * ensureFresh, which waits for a download when the type has no categories yet and starts one in
 * the background when they have aged, and then answers from the database. Cloud documents become
 * table rows in categoryRow and productRow, and rows become domain objects in toCategory and
 * toProduct. User additions take another path: a category is stored locally and reported, a
 * product is only reported.
 */
#include "features/catalog/data/master_catalog_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/master_catalog_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/utils/cloud_value.h"
#include "core/utils/document_format_error.h"
#include "features/catalog/domain/catalog_types.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

// Everything a download needs, held by shared pointer so that a background refresh can finish
// after the repository itself is gone. The database is not owned and has to outlive such
// refreshes.
struct MasterCatalogRepository::Shared {
    AppDatabase* db;
    CloudDocuments documents;
    NowMillis now;
    CatalogSubmissionService submissions;
    // Counts refreshes started, whether or not they succeed.
    int backgroundRefreshes = 0;
};

namespace {

// Lists are kept in a single text column as compact JSON, such as ["a","b"]. A value that is not a
// list is stored as [], so decodeList gets an array in either case.
QString jsonArrayText(const QVariant& value)
{
    QJsonArray out;
    if (CloudValue::isList(value))
        for (const QVariant& element : CloudValue::toList(value))
            out.append(CloudValue::text(element));
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

// The reverse of jsonArrayText. Text that is no JSON array gives an empty list instead of an
// error, and an element that is not a string is converted, so the number 5 reads as "5".
QStringList decodeList(const QString& text)
{
    QStringList out;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        return out;
    for (const QJsonValue v : doc.array())
        out.append(v.isString() ? v.toString() : v.toVariant().toString());
    return out;
}

// Only https pictures are shown; anything else reads as none.
QString safeImageUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(u"https://"_s, Qt::CaseInsensitive) ? trimmed : QString();
}

// Some fields can stand under either of two keys. The first key wins when it is present, the
// fallback key is looked at only after that, and `otherwise` is returned when neither is there. A
// null fallbackKey means there is no second key.
QString textOr(
    const QVariantMap& data, const char* key, const char* fallbackKey, const QString& otherwise)
{
    if (CloudValue::isPresent(data.value(QLatin1String(key))))
        return CloudValue::strictText(data, key);
    if (fallbackKey && CloudValue::isPresent(data.value(QLatin1String(fallbackKey))))
        return CloudValue::strictText(data, fallbackKey);
    return otherwise;
}

// The same choice between two keys as textOr, but the value is returned as it is, for
// jsonArrayText to convert.
QVariant listOr(const QVariantMap& data, const char* key, const char* fallbackKey)
{
    const QVariant v = data.value(QLatin1String(key));
    if (CloudValue::isPresent(v) || !fallbackKey)
        return v;
    return data.value(QLatin1String(fallbackKey));
}

// Codes that mean the server was not reached. fetchFromCloud turns them into
// CatalogOfflineException and lets other codes through unchanged.
bool isOfflineCode(const QString& code)
{
    return code == QLatin1String("unavailable") || code == QLatin1String("deadline-exceeded")
        || code == QLatin1String("network-request-failed");
}

} // namespace

// An empty `now` falls back to the system clock; passing one lets the caller control how old rows
// appear. `documents` is needed twice, for the queries and for the submission service, so it is
// copied.
MasterCatalogRepository::MasterCatalogRepository(
    AppDatabase& db, CloudDocuments documents, NowMillis now)
    : shared_(std::make_shared<Shared>(Shared {
        &db,
        documents,
        now ? std::move(now) : NowMillis([] { return QDateTime::currentMSecsSinceEpoch(); }),
        CatalogSubmissionService(documents),
    }))
{
}

int MasterCatalogRepository::backgroundRefreshes() const
{
    return shared_->backgroundRefreshes;
}

MasterCategoriesTableCompanion MasterCatalogRepository::categoryRow(
    const QString& id, const QVariantMap& data, const QString& businessType, qint64 cachedAt)
{
    MasterCategoriesTableCompanion row;
    row.id = id;
    row.businessType = businessType;
    row.categoryName = CloudValue::strictText(data, "categoryName");
    row.categoryNameSw = CloudValue::strictText(data, "categoryNameSw");
    row.categorySlug = CloudValue::strictText(data, "categorySlug", id);
    row.icon = CloudValue::strictText(data, "icon");
    // A missing order counts as 0 and fractions are cut off, so 3.7 becomes 3. Clamping comes
    // before the cast because converting a double outside the integer's range is undefined: 1e12
    // is stored as 2147483647.
    const double order = CloudValue::strictNumber(data, "displayOrder").value_or(0.0);
    constexpr double kMax = double(std::numeric_limits<qint32>::max());
    row.displayOrder = qint64(std::clamp(std::trunc(order), -kMax, kMax));
    row.cachedAt = cachedAt;
    return row;
}

// Builds the row under the business type that was asked for, not one read from the document. A
// missing slug falls back to the document id, a missing unit to "Piece", and the list fields are
// stored as JSON text.
MasterProductsTableCompanion MasterCatalogRepository::productRow(
    const QString& id, const QVariantMap& data, const QString& businessType, qint64 cachedAt)
{
    MasterProductsTableCompanion row;
    row.id = id;
    row.businessType = businessType;
    row.categorySlug = textOr(data, "categorySlug", "categoryId", QString());
    row.productName = CloudValue::strictText(data, "productName");
    row.productNameSw = CloudValue::strictText(data, "productNameSw");
    row.productSlug = CloudValue::strictText(data, "productSlug", id);
    row.genericName = CloudValue::strictText(data, "genericName");
    row.brandNames = jsonArrayText(data.value(u"brandNames"_s));
    row.unit = textOr(data, "unit", "defaultUnit", u"Piece"_s);
    row.unitAlternatives = jsonArrayText(data.value(u"unitAlternatives"_s));
    row.commonBarcodes = jsonArrayText(data.value(u"commonBarcodes"_s));
    row.searchKeywords = jsonArrayText(listOr(data, "searchKeywords", "searchableKeywords"));
    row.tags = jsonArrayText(data.value(u"tags"_s));
    // Only a real boolean true gives 1. The text "true", the number 1 or a missing field gives 0.
    const auto exactlyTrue = [&](const char* key) {
        const QVariant v = data.value(QLatin1String(key));
        return qint64(CloudValue::isBool(v) && v.toBool() ? 1 : 0);
    };
    row.prescriptionRequired = exactlyTrue("prescriptionRequired");
    row.coldStorage = exactlyTrue("coldStorage");
    row.imageUrl = safeImageUrl(CloudValue::strictText(data, "imageUrl"));
    row.cachedAt = cachedAt;
    return row;
}

MasterCategory MasterCatalogRepository::toCategory(const MasterCategoriesTableData& row)
{
    return { row.id, row.categoryName, row.categoryNameSw, row.categorySlug };
}

// Only part of the row is carried over: the tags, the alternative units and the prescription and
// cold storage flags stay in the table.
MasterProduct MasterCatalogRepository::toProduct(const MasterProductsTableData& row)
{
    MasterProduct p;
    p.id = row.id;
    p.categorySlug = row.categorySlug;
    p.productName = row.productName;
    p.productNameSw = row.productNameSw;
    p.genericName = row.genericName;
    p.brandNames = decodeList(row.brandNames);
    p.unit = row.unit;
    p.commonBarcodes = decodeList(row.commonBarcodes);
    p.searchKeywords = decodeList(row.searchKeywords);
    // Checked again on the way out, so a stored row is held to the same rule however it was
    // written.
    p.imageUrl = safeImageUrl(row.imageUrl);
    return p;
}

// Static, with its state passed by value, so it does not depend on the repository object staying
// alive. A business type without catalog names ends the call with nothing fetched and no error.
QCoro::Task<void> MasterCatalogRepository::fetchFromCloud(
    std::shared_ptr<Shared> shared, QString businessType)
{
    const QStringList names = CatalogTypes::namesFor(businessType);
    if (names.isEmpty())
        co_return;
    // Taken once, before the queries, so all rows of one download carry the same age, counted from
    // its start.
    const qint64 cachedAt = shared->now();
    MasterCatalogDao* dao = &shared->db->masterCatalogDao();
    std::exception_ptr failure;
    try {
        // A document matches when its businessTypes holds at least one of these names.
        const QVariantList anyOf(names.begin(), names.end());
        // From the server only: a copy from the client's cache counts as no connection.
        auto categoriesQuery = shared->documents.collection(u"master_categories"_s)
                                   .where(u"businessTypes"_s, u"array-contains-any"_s, anyOf)
                                   .get();
        const QuerySnapshot categories = co_await categoriesQuery;
        // "unavailable" is one of the offline codes, so this ends as CatalogOfflineException
        // below, just like a lost connection.
        if (categories.isFromCache())
            throw CloudException(u"unavailable"_s, u"the catalog came from the cache"_s);
        std::vector<MasterCategoriesTableCompanion> categoryRows;
        for (const DocumentSnapshot& doc : categories.docs())
            categoryRows.push_back(categoryRow(doc.id(), doc.data(), businessType, cachedAt));
        // An empty answer writes nothing, and no delete is issued for rows absent from the answer.
        // Categories are stored before the products are requested, so they stay even if the second
        // half fails.
        if (!categoryRows.empty()) {
            // The rows are captured by copy, so the work owns its data wherever and whenever the
            // database runs it.
            auto work
                = [dao, categoryRows](Connection& c) { dao->upsertCategories(c, categoryRows); };
            auto write = shared->db->run(std::move(work));
            co_await write;
        }

        auto productsQuery = shared->documents.collection(u"master_products"_s)
                                 .where(u"businessTypes"_s, u"array-contains-any"_s, anyOf)
                                 .get();
        const QuerySnapshot products = co_await productsQuery;
        if (products.isFromCache())
            throw CloudException(u"unavailable"_s, u"the catalog came from the cache"_s);
        std::vector<MasterProductsTableCompanion> productRows;
        for (const DocumentSnapshot& doc : products.docs())
            productRows.push_back(productRow(doc.id(), doc.data(), businessType, cachedAt));
        if (!productRows.empty()) {
            auto work = [dao, productRows](Connection& c) { dao->upsertProducts(c, productRows); };
            auto write = shared->db->run(std::move(work));
            co_await write;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Rethrown here to sort it by type. Each failure is logged first; what is thrown inside one
    // handler leaves the function and is not caught by the handler beside it.
    try {
        std::rethrow_exception(failure);
    } catch (const CloudException& e) {
        qDebug().noquote() << u"[MasterCatalog] fetch failed for \"%1\": %2"_s.arg(
            businessType, QString::fromUtf8(e.what()));
        if (isOfflineCode(e.code()))
            throw CatalogOfflineException(businessType);
        throw;
    } catch (const std::exception& e) {
        qDebug().noquote() << u"[MasterCatalog] fetch failed for \"%1\": %2"_s.arg(
            businessType, QString::fromUtf8(e.what()));
        throw;
    }
}

// Nobody awaits this task, so a failure could reach no caller. It is logged here and the cached
// rows stay in use.
QCoro::Task<void> MasterCatalogRepository::refreshInBackground(
    std::shared_ptr<Shared> shared, QString businessType)
{
    try {
        auto fetch = fetchFromCloud(shared, businessType);
        co_await fetch;
    } catch (const std::exception& e) {
        qDebug().noquote() << u"[MasterCatalog] background refresh failed for \"%1\": %2"_s.arg(
            businessType, QString::fromUtf8(e.what()));
    }
}

// Three outcomes: with no categories stored the caller waits for the download and receives its
// failure; with old ones a refresh starts and the call returns at once; with recent ones nothing
// is fetched.
QCoro::Task<void> MasterCatalogRepository::ensureFresh(
    std::shared_ptr<Shared> shared, QString businessType)
{
    MasterCatalogDao* dao = &shared->db->masterCatalogDao();
    // The count and the age of the first category in list order, in one read.
    auto read = [dao, businessType](Connection& c) -> std::pair<qint64, qint64> {
        const qint64 count = dao->categoryCount(c, businessType);
        if (count == 0)
            return { 0, 0 };
        const auto rows = dao->getCategoriesForType(c, businessType);
        return { count, rows.empty() ? 0 : rows.front().cachedAt };
    };
    auto task = shared->db->run(std::move(read));
    const auto [count, firstCachedAt] = co_await task;
    if (count == 0) {
        auto fetch = fetchFromCloud(shared, businessType);
        co_await fetch;
        co_return;
    }
    // A stored age of 0 means unknown and leads to a refresh. Rows exactly kFreshForMs old still
    // count as fresh; one millisecond more starts a refresh.
    const bool hasAge = firstCachedAt != 0;
    if (!hasAge || shared->now() - firstCachedAt > kFreshForMs) {
        ++shared->backgroundRefreshes;
        refreshInBackground(shared, businessType); // not awaited: the cached rows serve now
    }
}

// The answer comes from the database even right after a download. When a background refresh was
// started, this call can still return the old rows and a later call picks up the new ones. The
// members are used after each wait, so the repository must live until the task ends.
QCoro::Task<QList<MasterCategory>> MasterCatalogRepository::getCategoriesForType(
    QString businessType) const
{
    auto fresh = ensureFresh(shared_, businessType);
    co_await fresh;
    MasterCatalogDao* dao = &shared_->db->masterCatalogDao();
    auto read = [dao, businessType](Connection& c) {
        QList<MasterCategory> out;
        for (const auto& row : dao->getCategoriesForType(c, businessType))
            out.append(toCategory(row));
        return out;
    };
    auto task = shared_->db->run(std::move(read));
    co_return co_await task;
}

// Uses the same freshness check as the categories: the count and age looked at are those of the
// category rows, not of the products.
QCoro::Task<QList<MasterProduct>> MasterCatalogRepository::getProductsForType(
    QString businessType) const
{
    auto fresh = ensureFresh(shared_, businessType);
    co_await fresh;
    MasterCatalogDao* dao = &shared_->db->masterCatalogDao();
    auto read = [dao, businessType](Connection& c) {
        QList<MasterProduct> out;
        for (const auto& row : dao->getProductsForType(c, businessType))
            out.append(toProduct(row));
        return out;
    };
    auto task = shared_->db->run(std::move(read));
    co_return co_await task;
}

// Finishes once the local row is written, without waiting for the report to the cloud. An unknown
// business type throws before anything is stored.
QCoro::Task<MasterCategory> MasterCatalogRepository::addCommunityCategory(
    QString uid, QString businessType, QString name) const
{
    const QString trimmed = name.trimmed();
    // The local slug is joined with a hyphen, while the submission's document id uses an
    // underscore. With the slug "soft-drinks" and the type "shop" the id is
    // "soft-drinks_shop_community", so adding the same name again addresses the same row.
    const QString slug = CatalogTypes::slug(trimmed, u'-');
    const QString id = slug + u'_' + businessType + u"_community"_s;
    const QString primary = CatalogTypes::primaryName(businessType);
    if (primary.isEmpty())
        throw std::invalid_argument(
            "no catalog for business type \"" + businessType.toStdString() + "\"");

    MasterCategoriesTableCompanion row;
    row.id = id;
    row.businessType = businessType;
    row.categoryName = trimmed;
    row.categoryNameSw = QString();
    row.categorySlug = slug;
    row.icon = QString();
    row.displayOrder = qint64(999);
    row.cachedAt = shared_->now();
    MasterCatalogDao* dao = &shared_->db->masterCatalogDao();
    auto work = [dao, row](Connection& c) { dao->upsertCategories(c, { row }); };
    auto write = shared_->db->run(std::move(work));
    co_await write;

    // The shared catalog itself is curated: a client only reports the new category.
    [](CatalogSubmissionService service, QString type, QString typeName, QString category,
        QString user) -> QCoro::Task<void> {
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine. The lambda object is gone at the end of this statement, so captures would
        // dangle once the task is suspended. A failed report is only logged, since the category is
        // already stored locally.
        try {
            auto submit = service.submitCategory(type, typeName, category, user);
            co_await submit;
        } catch (const std::exception& e) {
            qDebug().noquote() << "[MasterCatalog] category submission failed:" << e.what();
        }
    }(shared_->submissions, businessType, primary, trimmed, uid);

    co_return MasterCategory { id, trimmed, QString(), slug };
}

// Nothing is written to the local tables here. The report is awaited, but a failure is only
// logged, so adding a product does not fail because of it. An empty uid is turned away inside
// submitProduct.
QCoro::Task<void> MasterCatalogRepository::submitCommunityProduct(QString uid, QString businessId,
    QString businessType, QString categorySlug, QString productName, QString unit) const
{
    const QString name = productName.trimmed();
    const QString primary = CatalogTypes::primaryName(businessType);
    if (name.isEmpty() || primary.isEmpty())
        co_return;
    try {
        auto submit = shared_->submissions.submitProduct(
            businessType, primary, categorySlug, name, businessId, uid, unit);
        co_await submit;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MasterCatalog] product submission failed:" << e.what();
    }
}

} // namespace kivora

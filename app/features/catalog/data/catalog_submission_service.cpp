/*
 * Records user-added categories and products as counted documents in the cloud. The two submit
 * methods check and trim their input, build the field map and pass it to upsert with a document id
 * derived from name and business type, so equal names meet in one document. upsert then reads that
 * document to choose between creating and updating it, and commits the change in one batch with a
 * per-user operation marker.
 */
#include "features/catalog/data/catalog_submission_service.h"

#include "core/platform/cloud_field_value.h"
#include "core/sync/sync_markers.h"
#include "core/utils/path_segment.h"
#include "features/catalog/domain/catalog_types.h"

#include <QUuid>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCollection = u"catalog_community_submissions"_s;

// Id128 writes 32 hex digits without braces or dashes, which fits as a single path segment.
QString freshOperationId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

CatalogSubmissionService::CatalogSubmissionService(CloudDocuments documents)
    : documents_(std::move(documents))
{
}

// The prefix keeps a category and a product of the same name and type in separate documents. The
// type is part of the id, so the same name is counted separately for each business type.
QString CatalogSubmissionService::categoryDocumentId(
    const QString& name, const QString& businessType)
{
    return u"c_"_s + CatalogTypes::slug(name, u'_') + u'_' + businessType;
}

QString CatalogSubmissionService::productDocumentId(
    const QString& name, const QString& businessType)
{
    return u"p_"_s + CatalogTypes::slug(name, u'_') + u'_' + businessType;
}

// A blank name or uid ends the call quietly, before anything is read or written. The trimmed name
// fills both productName and categoryName, and the business id is left empty.
QCoro::Task<void> CatalogSubmissionService::submitCategory(
    QString businessType, QString businessTypeName, QString categoryName, QString uid,
    QString operationId) const
{
    const QString name = categoryName.trimmed();
    if (name.isEmpty() || uid.isEmpty())
        co_return;
    QVariantMap data {
        { u"type"_s, u"category"_s },
        { u"productName"_s, name },
        { u"categoryName"_s, name },
        { u"businessType"_s, businessType },
        { u"businessTypeName"_s, businessTypeName },
        { u"submittedByUid"_s, uid },
        { u"submittedByBusinessId"_s, QString() },
    };
    auto task = upsert(std::move(data), categoryDocumentId(name, businessType), operationId);
    co_await task;
}

// The same guards as for a category, but here the business id is recorded and the category is
// given by its slug only.
QCoro::Task<void> CatalogSubmissionService::submitProduct(QString businessType,
    QString businessTypeName, QString categorySlug, QString productName, QString businessId,
    QString uid, QString unit, QString operationId) const
{
    const QString name = productName.trimmed();
    if (name.isEmpty() || uid.isEmpty())
        co_return;
    QVariantMap data {
        { u"type"_s, u"product"_s },
        { u"productName"_s, name },
        { u"businessType"_s, businessType },
        { u"businessTypeName"_s, businessTypeName },
        { u"categorySlug"_s, categorySlug },
        { u"unit"_s, unit },
        { u"description"_s, QString() },
        { u"submittedByUid"_s, uid },
        { u"submittedByBusinessId"_s, businessId },
    };
    auto task = upsert(std::move(data), productDocumentId(name, businessType), operationId);
    co_await task;
}

// A later submission raises the count on the server and keeps status and creation times;
// the first one creates the document. Two first submissions at once both land as increments
// of the same field, so the count still rises once per submission.
QCoro::Task<void> CatalogSubmissionService::upsert(
    QVariantMap data, QString documentId, QString operationId) const
{
    // The uid is taken back out of the field map, so both submit methods must put it there. The
    // marker lies under that user, so operation ids need to be unique per user only. Without an
    // operation id each call gets a new marker, and a repeated call then counts again.
    const QString uid = data.value(u"submittedByUid"_s).toString();
    const DocumentReference marker = documents_.doc(u"users/"_s + PathSegment::require(uid, "uid")
        + u"/sync_ops/"_s
        + PathSegment::require(operationId.isEmpty() ? freshOperationId() : operationId,
            "operation id"));
    const DocumentReference ref = documents_.collection(kCollection).doc(documentId);
    // This read only decides between update and creation; the stored count is not used.
    auto read = ref.get();
    const DocumentSnapshot stored = co_await read;
    QVariantMap write = data;
    // An increment is applied by the server to its own value. Two clients that both read 4 and
    // wrote back 5 would lose one submission; two increments end at 6.
    write.insert(u"submissionCount"_s, CloudFieldValue::increment(qint64(1)));
    write.insert(u"lastSeenAt"_s, CloudFieldValue::serverTimestamp());
    WriteBatch batch = documents_.batch();
    // The update names only the fields in `write`, so status, firstSeenAt and createdAt keep their
    // stored values, while the descriptive fields take those of the latest submission.
    if (stored.exists()) {
        batch.update(ref, write);
    } else {
        write.insert(u"status"_s, u"pending"_s);
        write.insert(u"firstSeenAt"_s, CloudFieldValue::serverTimestamp());
        write.insert(u"createdAt"_s, CloudFieldValue::serverTimestamp());
        batch.set(ref, write, true);
    }
    // The count moves only with a marker that did not exist: a repeat is recognised by it.
    batch.create(marker,
        { { u"documentId"_s, documentId }, { u"appliedAt"_s, CloudFieldValue::serverTimestamp() } });
    // The batch lands as a whole or not at all, so when the marker already exists the count has
    // not moved either. That one failure means an earlier attempt got through and is treated as
    // success; every other one goes to the caller.
    try {
        auto commit = batch.commit();
        co_await commit;
    } catch (const std::exception& e) {
        if (!SyncMarkers::isAlreadyApplied(e))
            throw;
    }
}

} // namespace kivora

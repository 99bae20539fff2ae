/*
 * Builds the cloud paths under one business and runs the reads and writes its record repositories
 * share. The document methods meet in businessDocument(), which checks each segment, while the
 * list reads start from collection() and narrow it before remote::fetchAll() runs the query.
 * Removals go through a WriteBatch, so one can join a caller's batch or be committed alone.
 */
#include "core/sync/business_collection.h"

#include "core/platform/cloud_field_value.h"

namespace kivora {

BusinessCollection::BusinessCollection(CloudDocuments cloud, QString businessId, QString collection)
    : cloud_(std::move(cloud))
    , businessId_(std::move(businessId))
    , collection_(std::move(collection))
{
}

DocumentReference BusinessCollection::document(const QString& id) const
{
    return businessDocument({ collection_, id });
}

DocumentReference BusinessCollection::businessDocument(const QStringList& segments) const
{
    // With business b1 and the segments customers and c7 the path is businesses/b1/customers/c7;
    // an unchecked segment holding a slash would point at some other document.
    QString path = QStringLiteral("businesses/") + remote::checkedId(businessId_);
    for (const QString& s : segments) {
        path += QLatin1Char('/') + remote::checkedId(s);
    }
    return cloud_.doc(path);
}

CollectionReference BusinessCollection::collection() const
{
    return cloud_.collection(
        QStringLiteral("businesses/") + remote::checkedId(businessId_) + QLatin1Char('/')
        + collection_);
}

QCoro::Task<std::optional<QVariantMap>> BusinessCollection::fetchRaw(QString id) const
{
    co_return co_await remote::fetchRaw(document(id));
}

void BusinessCollection::removeInto(WriteBatch& batch, const QString& id) const
{
    batch.remove(document(id));
}

QCoro::Task<void> BusinessCollection::deleteDocument(QString id) const
{
    WriteBatch batch = cloud_.batch();
    removeInto(batch, id);
    co_await batch.commit();
}

QCoro::Task<std::vector<RemoteDocument>> BusinessCollection::fetchUpdatedSince(
    qint64 sinceMs, const QString& field, const std::optional<QString>& value) const
{
    CloudQuery query = remote::changedSince(collection(), sinceMs);
    // A null value and an empty one both mean no filter, and field is then not used.
    if (value && !value->isEmpty()) {
        query = query.whereEqualTo(field, *value);
    }
    co_return co_await remote::fetchAll(query);
}

QCoro::Task<std::vector<RemoteDocument>> BusinessCollection::fetchEvery(
    const QString& orderField) const
{
    CloudQuery query = collection();
    if (!orderField.isEmpty()) {
        query = query.orderBy(orderField);
    }
    co_return co_await remote::fetchAll(query);
}

QVariantMap BusinessCollection::stamped(QVariantMap data, const QStringList& serverTimeKeys)
{
    // insert() replaces, so a device time already in the map under one of these keys gives way to
    // the server's.
    data.insert(QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp());
    for (const QString& key : serverTimeKeys) {
        data.insert(key, CloudFieldValue::serverTimestamp());
    }
    return data;
}

} // namespace kivora

/*
 * Writes expenses to the cloud as merges and reads back those changed since a given time,
 * optionally for one creator. saveInto adds to a caller's batch; saveAndGetTimestamp wraps it in a
 * batch of its own and commits.
 */
#include "features/finance/data/remote_expense_repository.h"

#include "core/platform/cloud_field_value.h"

namespace kivora {

namespace {

// Keys that an expense's map may lack. A new optional field of the expense belongs here too, or
// clearing it would not reach the cloud.
const QStringList& optionalExpenseKeys()
{
    static const QStringList keys { QStringLiteral("paymentAccountId"),
        QStringLiteral("recurrenceType"), QStringLiteral("nextDueDate"),
        QStringLiteral("templateId"), QStringLiteral("receiptUrl"), QStringLiteral("approvedBy") };
    return keys;
}

} // namespace

RemoteExpenseRepository::RemoteExpenseRepository(CloudDocuments cloud, QString businessId)
    : BusinessCollection(std::move(cloud), std::move(businessId), QStringLiteral("expenses"))
{
}

void RemoteExpenseRepository::saveInto(WriteBatch& batch, const Expense& expense) const
{
    QVariantMap data = expense.toFirestore().toVariantMap();
    for (const QString& key : optionalExpenseKeys()) {
        // A merge keeps fields it is not given. If an expense loses its "receiptUrl", the old one
        // would survive in the cloud unless a delete marker is sent in its place.
        if (!data.contains(key)) {
            data.insert(key, CloudFieldValue::deleteField());
        }
    }
    batch.set(document(expense.id()), stamped(data), true);
}

QCoro::Task<qint64> RemoteExpenseRepository::saveAndGetTimestamp(Expense expense) const
{
    WriteBatch batch = cloud_.batch();
    saveInto(batch, expense);
    co_return co_await remote::commitAndGetTime(batch, document(expense.id()));
}

QCoro::Task<std::vector<RemoteDocument>> RemoteExpenseRepository::fetchUpdatedSince(
    qint64 sinceMs, std::optional<QString> creatorUid) const
{
    // The base class is named because this method hides the inherited one of the same name. The
    // creator is matched against the "createdBy" field.
    co_return co_await BusinessCollection::fetchUpdatedSince(
        sinceMs, QStringLiteral("createdBy"), creatorUid);
}

} // namespace kivora

/*
 * Binds the shared business collection to the sales invoices and adds invoice writes, either into
 * a caller's batch or as a batch of its own.
 */
#include "features/invoice/data/remote_invoice_repository.h"

namespace kivora {

RemoteInvoiceRepository::RemoteInvoiceRepository(CloudDocuments cloud, QString businessId)
    : BusinessCollection(std::move(cloud), std::move(businessId), QStringLiteral("sales_invoices"))
{
}

void RemoteInvoiceRepository::saveInto(WriteBatch& batch, const Invoice& invoice) const
{
    batch.set(document(invoice.id()), stamped(invoice.toFirestore().toVariantMap()), true);
}

void RemoteInvoiceRepository::createInto(WriteBatch& batch, const Invoice& invoice) const
{
    batch.create(document(invoice.id()), stamped(invoice.toFirestore().toVariantMap()));
}

// The invoice is taken by value because the coroutine still needs it after it suspends.
QCoro::Task<qint64> RemoteInvoiceRepository::saveAndGetTimestamp(Invoice invoice) const
{
    WriteBatch batch = cloud_.batch();
    saveInto(batch, invoice);
    co_return co_await remote::commitAndGetTime(batch, document(invoice.id()));
}

QCoro::Task<std::vector<RemoteDocument>> RemoteInvoiceRepository::fetchUpdatedSince(
    qint64 sinceMs, std::optional<QString> creatorUid) const
{
    // The base name is spelled out because this member hides it. The creator filter goes by the
    // "createdBy" field.
    co_return co_await BusinessCollection::fetchUpdatedSince(
        sinceMs, QStringLiteral("createdBy"), creatorUid);
}

} // namespace kivora

#pragma once

#include "core/sync/business_collection.h"
#include "ledger/models/invoice.h"

namespace kivora {

// The business's sales invoices in the cloud: businesses/{businessId}/sales_invoices.
class RemoteInvoiceRepository : public BusinessCollection {
public:
    RemoteInvoiceRepository(CloudDocuments cloud, QString businessId);

    // Set-and-merge of the invoice's document with "updatedAt" = server time.
    void saveInto(WriteBatch& batch, const Invoice& invoice) const;
    // The same document written only if it does not exist yet ("already-exists" otherwise).
    void createInto(WriteBatch& batch, const Invoice& invoice) const;
    QCoro::Task<qint64> saveAndGetTimestamp(Invoice invoice) const;
    // Also only those created by `creatorUid` when one is given.
    QCoro::Task<std::vector<RemoteDocument>> fetchUpdatedSince(
        qint64 sinceMs, std::optional<QString> creatorUid = std::nullopt) const;
};

} // namespace kivora

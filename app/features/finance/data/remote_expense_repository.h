#pragma once

#include "core/sync/business_collection.h"
#include "features/finance/domain/models/expense.h"

namespace kivora {

// The business's expenses in the cloud: businesses/{businessId}/expenses.
class RemoteExpenseRepository : public BusinessCollection {
public:
    RemoteExpenseRepository(CloudDocuments cloud, QString businessId);

    // Set-and-merge with "updatedAt"; optional keys the expense no longer carries are deleted.
    void saveInto(WriteBatch& batch, const Expense& expense) const;
    QCoro::Task<qint64> saveAndGetTimestamp(Expense expense) const;
    QCoro::Task<std::vector<RemoteDocument>> fetchUpdatedSince(
        qint64 sinceMs, std::optional<QString> creatorUid = std::nullopt) const;
};

} // namespace kivora

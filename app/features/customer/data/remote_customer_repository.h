#pragma once

#include "core/sync/business_collection.h"
#include "features/customer/domain/models/customer.h"

namespace kivora {

// The business's customers in the cloud: businesses/{businessId}/customers. The document's
// balance moves only by increments; a saved customer never carries it.
class RemoteCustomerRepository : public BusinessCollection {
public:
    RemoteCustomerRepository(CloudDocuments cloud, QString businessId);

    void saveInto(WriteBatch& batch, const Customer& customer) const;
    QCoro::Task<qint64> saveAndGetTimestamp(Customer customer) const;
    // An update of an existing document ("not-found" otherwise): a balance change never
    // creates a customer without a name.
    void applyBalanceDeltaInto(WriteBatch& batch, const QString& id, double delta) const;
    QCoro::Task<qint64> applyBalanceDeltaAndGetTimestamp(QString id, double delta) const;
    QCoro::Task<std::optional<Customer>> fetchById(QString id) const;
    QCoro::Task<std::vector<RemoteDocument>> fetchUpdatedSince(qint64 sinceMs) const;
};

} // namespace kivora

/*
 * Turns customer saves and balance changes into writes on the business's cloud documents, and
 * reads documents back as Customer records. The *Into methods only add to a caller's batch and
 * commit nothing; the *AndGetTimestamp methods build a batch of their own, fill it through the
 * same *Into method and commit it.
 */
#include "features/customer/data/remote_customer_repository.h"

#include "core/platform/cloud_field_value.h"

namespace kivora {

RemoteCustomerRepository::RemoteCustomerRepository(CloudDocuments cloud, QString businessId)
    : BusinessCollection(std::move(cloud), std::move(businessId), QStringLiteral("customers"))
{
}

void RemoteCustomerRepository::saveInto(WriteBatch& batch, const Customer& customer) const
{
    // The customer must already have its id, which names the document. The balance is kept out of
    // the data so that a save cannot overwrite increments from other devices.
    QVariantMap data = customer.toFirestore().toVariantMap();
    data.remove(QStringLiteral("balance"));
    batch.set(document(customer.id()), stamped(data), true);
}

QCoro::Task<qint64> RemoteCustomerRepository::saveAndGetTimestamp(Customer customer) const
{
    WriteBatch batch = cloud_.batch();
    saveInto(batch, customer);
    co_return co_await remote::commitAndGetTime(batch, document(customer.id()));
}

void RemoteCustomerRepository::applyBalanceDeltaInto(
    WriteBatch& batch, const QString& id, double delta) const
{
    // Increments add up in whatever order they arrive: 1000 with +500 and -200 ends at 1300. The
    // transaction date is passed by name only, with no value from this device.
    batch.update(document(id),
        stamped({ { QStringLiteral("balance"), CloudFieldValue::increment(delta) } },
            { QStringLiteral("lastTransactionDate") }));
}

QCoro::Task<qint64> RemoteCustomerRepository::applyBalanceDeltaAndGetTimestamp(
    QString id, double delta) const
{
    WriteBatch batch = cloud_.batch();
    applyBalanceDeltaInto(batch, id, delta);
    co_return co_await remote::commitAndGetTime(batch, document(id));
}

QCoro::Task<std::optional<Customer>> RemoteCustomerRepository::fetchById(QString id) const
{
    const std::optional<QVariantMap> data = co_await fetchRaw(id);
    if (!data) {
        co_return std::nullopt;
    }
    co_return Customer::fromFirestore(*data, id);
}

QCoro::Task<std::vector<RemoteDocument>> RemoteCustomerRepository::fetchUpdatedSince(
    qint64 sinceMs) const
{
    // The base class must be named here, or the method would call itself without end.
    co_return co_await BusinessCollection::fetchUpdatedSince(sinceMs);
}

} // namespace kivora

#pragma once

#include "core/database/connection.h"
#include "core/database/tables/customers_table.h"
#include "core/database/watch_stream.h"
#include "features/customer/domain/models/customer.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;
class CustomerDao;

// The customers table of one business. Each read and write exists as a task and as a step on
// the database thread inside a caller's transaction (the Connection& overloads).
class LocalCustomerRepository {
public:
    LocalCustomerRepository(CustomerDao& dao, QString businessId);

    const QString& businessId() const { return businessId_; }
    CustomerDao& dao() const { return *dao_; }

    QCoro::Task<std::optional<CustomersTableData>> getRawById(QString id) const;
    QCoro::Task<std::optional<Customer>> getById(QString id) const;
    QCoro::Task<void> upsert(Customer customer, qint64 createdAtMs, qint64 localVersion,
        QString syncStatus, std::optional<qint64> serverUpdatedAtMs = std::nullopt) const;
    QCoro::Task<void> markSynced(QString id, qint64 serverTimeMs) const;
    QCoro::Task<void> updateBalance(QString id, double balance) const;
    // The one live customer of this business with exactly this phone text, or none.
    QCoro::Task<std::optional<Customer>> findByPhone(QString phone) const;
    QCoro::Task<void> softDelete(QString id) const;

    // Deleted rows included, any business.
    std::optional<CustomersTableData> getRawById(Connection& c, const QString& id) const;
    std::optional<Customer> getById(Connection& c, const QString& id) const;
    void upsert(Connection& c, const Customer& customer, qint64 createdAtMs, qint64 localVersion,
        const QString& syncStatus, std::optional<qint64> serverUpdatedAtMs = std::nullopt,
        std::optional<qint64> writeTimeMs = std::nullopt) const;
    // The profile of a stored row: balance, last transaction date and server time stay.
    void upsertProfile(Connection& c, const Customer& customer, qint64 createdAtMs,
        qint64 localVersion, const QString& syncStatus, qint64 writeTimeMs) const;
    void adjustBalance(Connection& c, const QString& id, double delta) const;
    void softDelete(Connection& c, const QString& id) const;

    // The business's live customers by name.
    WatchStream<std::vector<CustomersTableData>> watchAll() const;

private:
    CustomerDao* dao_;
    QString businessId_;
};

} // namespace kivora

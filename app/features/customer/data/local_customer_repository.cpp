/*
 * Gives access to the customers rows of one business through the CustomerDao, in two forms. The
 * coroutine overloads hand a lambda to the database's run and await its result, while the
 * Connection& overloads act at once on the connection they are given, so a caller can join them
 * with other writes. Calls that deal in Customer go through CustomerMapper; the raw ones return
 * the row as stored. The DAO is held by pointer and must outlive the repository, its copies and
 * any task still running.
 */
#include "features/customer/data/local_customer_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "features/customer/domain/customer_mapper.h"

namespace kivora {

LocalCustomerRepository::LocalCustomerRepository(CustomerDao& dao, QString businessId)
    : dao_(&dao)
    , businessId_(std::move(businessId))
{
}

QCoro::Task<std::optional<CustomersTableData>> LocalCustomerRepository::getRawById(
    QString id) const
{
    // The lambda takes the DAO pointer and the id by value, not `this`, so it does not depend on
    // the repository living until the database gets to it.
    const CustomerDao* dao = dao_;
    co_return co_await dao_->attachedDatabase().run(
        [dao, id](Connection& c) { return dao->getById(c, id); });
}

QCoro::Task<std::optional<Customer>> LocalCustomerRepository::getById(QString id) const
{
    // Inside the lambda the Connection& overload is wanted, which needs a repository; a copy
    // serves, because it holds just a pointer and the business id.
    const LocalCustomerRepository self = *this;
    co_return co_await dao_->attachedDatabase().run(
        [self, id](Connection& c) { return self.getById(c, id); });
}

QCoro::Task<void> LocalCustomerRepository::upsert(Customer customer, qint64 createdAtMs,
    qint64 localVersion, QString syncStatus, std::optional<qint64> serverUpdatedAtMs) const
{
    const LocalCustomerRepository self = *this;
    // No write time is passed on, so the mapper stamps the row with the clock at the moment the
    // lambda runs.
    co_await dao_->attachedDatabase().run([=](Connection& c) {
        self.upsert(c, customer, createdAtMs, localVersion, syncStatus, serverUpdatedAtMs);
    });
}

QCoro::Task<void> LocalCustomerRepository::markSynced(QString id, qint64 serverTimeMs) const
{
    const CustomerDao* dao = dao_;
    co_await dao_->attachedDatabase().run(
        [dao, id, serverTimeMs](Connection& c) { dao->markSynced(c, id, serverTimeMs); });
}

QCoro::Task<void> LocalCustomerRepository::updateBalance(QString id, double balance) const
{
    const CustomerDao* dao = dao_;
    co_await dao_->attachedDatabase().run(
        [dao, id, balance](Connection& c) { dao->updateBalance(c, id, balance); });
}

QCoro::Task<std::optional<Customer>> LocalCustomerRepository::findByPhone(QString phone) const
{
    const CustomerDao* dao = dao_;
    // Phone lookups are limited to this business, unlike the lookups by id, which pass no business
    // to the DAO.
    const QString businessId = businessId_;
    co_return co_await dao_->attachedDatabase().run(
        [dao, businessId, phone](Connection& c) -> std::optional<Customer> {
            const auto row = dao->findByPhone(c, businessId, phone);
            if (!row)
                return std::nullopt;
            return CustomerMapper::fromRow(*row);
        });
}

QCoro::Task<void> LocalCustomerRepository::softDelete(QString id) const
{
    const CustomerDao* dao = dao_;
    co_await dao_->attachedDatabase().run([dao, id](Connection& c) { dao->softDelete(c, id); });
}

std::optional<CustomersTableData> LocalCustomerRepository::getRawById(
    Connection& c, const QString& id) const
{
    return dao_->getById(c, id);
}

std::optional<Customer> LocalCustomerRepository::getById(Connection& c, const QString& id) const
{
    const auto row = dao_->getById(c, id);
    if (!row)
        return std::nullopt;
    return CustomerMapper::fromRow(*row);
}

void LocalCustomerRepository::upsert(Connection& c, const Customer& customer,
    qint64 createdAtMs, qint64 localVersion, const QString& syncStatus,
    std::optional<qint64> serverUpdatedAtMs, std::optional<qint64> writeTimeMs) const
{
    // The row's business comes from the repository, not from the customer. toCompanion takes the
    // server time before the sync status, the reverse of this signature.
    dao_->upsert(c,
        CustomerMapper::toCompanion(customer, businessId_, createdAtMs, localVersion,
            serverUpdatedAtMs, syncStatus, writeTimeMs));
}

void LocalCustomerRepository::upsertProfile(Connection& c, const Customer& customer,
    qint64 createdAtMs, qint64 localVersion, const QString& syncStatus, qint64 writeTimeMs) const
{
    // A profile write has no server time to record, hence the nullopt.
    dao_->upsertProfile(c,
        CustomerMapper::toCompanion(customer, businessId_, createdAtMs, localVersion,
            std::nullopt, syncStatus, writeTimeMs));
}

void LocalCustomerRepository::adjustBalance(Connection& c, const QString& id, double delta) const
{
    // The delta and the id are passed on unchecked; SyncCustomerRepository::adjustBalanceStep
    // tests both before it calls this.
    dao_->adjustBalance(c, id, delta);
}

void LocalCustomerRepository::softDelete(Connection& c, const QString& id) const
{
    dao_->softDelete(c, id);
}

WatchStream<std::vector<CustomersTableData>> LocalCustomerRepository::watchAll() const
{
    return dao_->watchAll(businessId_);
}

} // namespace kivora

/*
 * Gives customer tests a stored starting state, a repository to write through and direct reads of
 * what the writes left behind. SetUp runs the base fixture, sets the clock, and then makes the
 * policy and the repository, which need the database and that clock. Rights and sync requests are
 * kept here, where a test can change the one and count the other.
 */
#pragma once

#include "sync_fixture.h"

#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/sync/offline_policy_notifier.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/customer/domain/customer_mapper.h"
#include "ledger/debt_mapper.h"

#include <QDateTime>

#include <memory>
#include <set>
#include <vector>

namespace kivora::testing {

// One business's customers, debts and cash accounts on a fresh database, on a clock the test
// moves, with the writers the operations use.
class CustomersTest : public SyncTest {
public:
    void SetUp() override
    {
        SyncTest::SetUp();
        // 2025-03-10 09:00 in Dar es Salaam.
        setNow(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
        policy = std::make_unique<OfflinePolicyNotifier>(db(), time.clock());
        await(policy->initialize());
        customers = makeCustomers(kShop);
    }

    std::shared_ptr<SyncCustomerRepository> makeCustomers(const QString& businessId)
    {
        // The set is shared, not copied, so a right denied later also holds for repositories
        // already made.
        auto denied = deniedRights;
        return std::make_shared<SyncCustomerRepository>(
            businessId, db(), [this] { ++syncRequests; }, *policy,
            [denied](AppPermission p) { return !denied->contains(p); }, time.clock());
    }

    void setNow(const QDateTime& local) const
    {
        *time.micros = local.toMSecsSinceEpoch() * 1000;
    }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(time.millis()); }

    // A stored customer with a balance, written as the pull would.
    QString addCustomer(const QString& name, double balance = 0, const QString& business = kShop)
    {
        // The id follows from the name, so two customers in one test need different names.
        Customer::Fields f;
        f.id = QStringLiteral("c-") + name;
        f.name = name;
        f.phone = QStringLiteral("0712") + name;
        const Customer customer(f);
        const CustomerDao* dao = &db().customerDao();
        // The 5 is the server time, which tests read back as serverUpdatedAt.
        run([dao, customer, business, balance](Connection& c) {
            CustomersTableCompanion row
                = CustomerMapper::toCompanion(customer, business, 1, 1, 5, QStringLiteral("synced"), 1);
            row.balance = balance;
            dao->upsert(c, row);
        });
        return f.id;
    }

    std::optional<CustomersTableData> customerRow(const QString& id)
    {
        const CustomerDao* dao = &db().customerDao();
        return run([dao, id](Connection& c) { return dao->getById(c, id); });
    }
    // A missing row gives a value no test expects, so it cannot pass for a balance of 0.
    double balance(const QString& id)
    {
        const auto row = customerRow(id);
        return row ? row->balance : -1e18;
    }

    // In id order, so tests can index entries in the order they were queued.
    std::vector<SyncQueueTableData> entries()
    {
        const SyncQueueTableTable* t = &db().syncQueueTable();
        return run([t](Connection& c) { return c.select(*t, QStringLiteral("ORDER BY id")); });
    }

    qint64 count(const QString& table)
    {
        // A table name cannot be a bound parameter, so it is joined into the SQL.
        return run([table](Connection& c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
        });
    }

    std::unique_ptr<OfflinePolicyNotifier> policy;
    std::shared_ptr<std::set<AppPermission>> deniedRights
        = std::make_shared<std::set<AppPermission>>();
    // Declared after policy and so destroyed before it.
    std::shared_ptr<SyncCustomerRepository> customers;
    int syncRequests = 0;
};

} // namespace kivora::testing

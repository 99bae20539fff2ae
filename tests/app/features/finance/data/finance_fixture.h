/*
 * Puts an offline policy and a cash repository for one shop on the test database, both running on
 * the test clock. Tests change money through the repository, then look at what reached the account
 * rows, the sync queue and the table counts by querying the database directly. The base set-up has
 * to come first, because the database and the clock are inherited from it.
 */
#pragma once

#include "sync_fixture.h"

#include "core/database/daos/cash_flow_dao.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/utils/ordered_json.h"
#include "features/finance/data/sync_cash_repository.h"

#include <memory>
#include <vector>

namespace kivora::testing {

// A business's cash on a fresh database, with the writer the screens use.
class FinanceTest : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        policy = std::make_unique<OfflinePolicyNotifier>(db(), time.clock());
        await(policy->initialize());
        cash = std::make_shared<SyncCashRepository>(kShop, db(), *policy, time.clock());
    }

    // The clock moves after the mark, so 48 hours lie between going offline and whatever the test
    // does next.
    void goOfflineTooLong()
    {
        await(policy->markOffline());
        time.advance(48 * kHourMicros);
    }

    // Marks an account deleted as a pull from another device would, money and all (the
    // repository deletes only an empty one).
    void dropAccount(const QString& id)
    {
        const LocalCashRepository local = cash->local();
        run([local, id](Connection& c) { local.softDeleteAccount(c, id); });
    }
    static CashAccount account(const QString& id, const QString& name, double balance)
    {
        CashAccount::Fields f;
        f.id = id;
        f.name = name;
        f.balance = balance;
        return CashAccount(f);
    }

    // Sets no business rule of its own: a test that needs another day than 7 March 2026 replaces
    // the date with copyWith.
    static CashTransaction transaction(const QString& type, double amount, const QString& from,
        const QString& to, const QString& id = {})
    {
        CashTransaction::Fields f;
        f.id = id;
        f.type = type;
        f.amount = amount;
        f.fromAccountId = from;
        f.toAccountId = to;
        f.date = QStringLiteral("2026-03-07");
        return CashTransaction(f);
    }

    std::optional<CashAccountsTableData> accountRow(
        const QString& id, const QString& business = kShop)
    {
        const CashFlowDao* dao = &db().cashFlowDao();
        return run(
            [dao, id, business](Connection& c) { return dao->getAccountById(c, business, id); });
    }

    // A missing account fails the test but still returns 0.0, so the remaining checks run.
    double balance(const QString& id)
    {
        const auto row = accountRow(id);
        if (!row)
            ADD_FAILURE() << "no account " << id.toStdString();
        return row ? row->balance : 0.0;
    }

    std::vector<SyncQueueTableData> entries()
    {
        const SyncQueueTableTable* t = &db().syncQueueTable();
        return run([t](Connection& c) { return c.select(*t, QStringLiteral("ORDER BY id")); });
    }

    qint64 count(const QString& table)
    {
        return run([table](Connection& c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
        });
    }

    // A payload that does not parse comes back as an empty map, not as a failure here.
    static QVariantMap payloadOf(const SyncQueueTableData& e)
    {
        return OrderedJson::parseObject(e.payload.toUtf8()).value_or(OrderedMap()).toVariantMap();
    }

    // Declared before cash, which is built from it: members are destroyed in reverse order, so the
    // fixture lets go of cash first.
    std::unique_ptr<OfflinePolicyNotifier> policy;
    std::shared_ptr<SyncCashRepository> cash;
};

} // namespace kivora::testing

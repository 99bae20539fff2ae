/*
 * Checks what the customer repository leaves in the customer row and in the sync queue after each
 * kind of write. Saves are queued as documents without the balance, balance changes as deltas, and
 * deletes as an empty payload. Tests store customers through the fixture, write through the
 * repository, then compare the row's status, version and balance with the queued entries. A write
 * that is refused must throw and leave both the row and the queue as they were.
 */
#include "customers_fixture.h"

#include "core/sync/sync_utils.h"
#include "ledger/debt_step.h"
#include "ledger/write_refusal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kivora;
using namespace kivora::testing;

namespace {

class SyncCustomerRepositoryTest : public CustomersTest {
protected:
    // Has no id: save gives it one, unless the test passes an id along.
    Customer newCustomer(const QString& name = QStringLiteral("Amina"))
    {
        Customer::Fields f;
        f.name = name;
        f.phone = QStringLiteral("0712 345 678");
        return Customer(f);
    }

    // Written through the outbox like a real debt, so it adds to the sync queue; tests that count
    // entries must take that into account. With paid equal to original the debt is settled.
    void addReceivable(const QString& customerId, double original, double paid)
    {
        Debt::Fields f;
        f.partyId = customerId;
        f.partyName = QStringLiteral("Amina");
        f.originalAmount = original;
        f.paidAmount = paid;
        f.dueDate = QStringLiteral("2025-03-01");
        const Debt debt(f);
        const DebtDao* dao = &db().debtDao();
        OfflineFirstWriter writer(db(), *policy, time.clock());
        await(writer.write([dao, debt](OutboxWriteScope& scope) {
            DebtStep::addNew(scope, *dao, QString::fromLatin1(kShop), debt);
        }));
    }
};

TEST_F(SyncCustomerRepositoryTest, CreateThenUpdatesRaiseTheVersionAndQueueTheDocument)
{
    // The later edits both start from this returned copy, and the stored version still goes 1, 2,
    // 3.
    const Customer created = await(customers->save(newCustomer()));
    ASSERT_FALSE(created.id().isEmpty());
    auto row = customerRow(created.id());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->syncStatus, QStringLiteral("pending_create"));
    EXPECT_EQ(row->localVersion, 1);

    await(customers->save(created.copyWith({ .name = QStringLiteral("Amina Juma") })));
    await(customers->save(created.copyWith({ .email = QStringLiteral("a@duka.tz") })));
    row = customerRow(created.id());
    EXPECT_EQ(row->localVersion, 3);
    EXPECT_EQ(row->syncStatus, QStringLiteral("pending_update"));

    const auto queued = entries();
    // Stops the test here if the count is off, as the lines below index the entries.
    ASSERT_EQ(queued.size(), 3u);
    const QStringList ops { queued[0].operation, queued[1].operation, queued[2].operation };
    EXPECT_EQ(ops, (QStringList { "create", "update", "update" }));
    EXPECT_EQ(queued[1].localVersion, 2);
    EXPECT_EQ(queued[2].localVersion, 3);
    EXPECT_NE(queued[1].operationId, queued[2].operationId);
    for (const auto& e : queued) {
        EXPECT_EQ(e.checksum, SyncUtils::sha256(e.payload));
        // The balance is kept out of the document, since it travels as deltas; a full value from
        // one device could undo another's change.
        EXPECT_FALSE(e.payload.contains(QStringLiteral("balance\"")));
    }
    // One request for each save.
    EXPECT_EQ(syncRequests, 3);
}

// A screen's copy read before a sale moved the balance must not write it back, and an edit
// must not make the sync engine treat the row as never synced.
TEST_F(SyncCustomerRepositoryTest, UpdateWritesTheProfileOnlyAndKeepsTheServerTime)
{
    const QString id = addCustomer(QStringLiteral("Baraka"), 2000);
    // Read before the delta below, so this copy still says 2000.
    const Customer stale = CustomerMapper::fromRow(*customerRow(id));
    await(customers->adjustBalance(id, 1500));

    const Customer saved = await(customers->save(stale.copyWith({ .email = QStringLiteral("b@x.tz") })));
    const auto row = customerRow(id);
    // 2000 + 1500 = 3500: the save took the email from the stale copy but not its balance.
    EXPECT_DOUBLE_EQ(row->balance, 3500);
    // Still the 5 that addCustomer stored.
    EXPECT_EQ(row->serverUpdatedAt, std::optional<qint64>(5));
    EXPECT_EQ(row->email, QStringLiteral("b@x.tz"));
    // The returned customer carries the stored balance, not the one in the copy passed in.
    EXPECT_EQ(saved.balance(), QStringLiteral("3500.00"));
}

TEST_F(SyncCustomerRepositoryTest, SaveWithoutUserIdsKeepsTheStoredCreator)
{
    Customer::Fields f = newCustomer().fields();
    f.createdByUserId = QStringLiteral("uid-owner");
    const Customer created = await(customers->save(Customer(f)));
    Customer::Fields g = created.fields();
    // No creator in the edit means it is left as it is, not cleared, both in the row and in the
    // queued document.
    g.createdByUserId.reset();
    await(customers->save(Customer(g)));
    EXPECT_EQ(customerRow(created.id())->createdBy, QStringLiteral("uid-owner"));
    EXPECT_TRUE(entries().back().payload.contains(QStringLiteral("\"createdByUserId\":\"uid-owner\"")));
}

TEST_F(SyncCustomerRepositoryTest, ARetriedCreateWithItsIdWritesOnce)
{
    // The caller picks the id up front, so a retry after an unclear result can be recognized as
    // the same create.
    const QString newId = newUuid();
    await(customers->save(newCustomer(), newId));
    const Customer again = await(customers->save(newCustomer(), newId));
    EXPECT_EQ(again.id(), newId);
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(SyncCustomerRepositoryTest, BalanceDeltaMovesTheStoredBalanceAndQueuesTheDelta)
{
    const QString id = addCustomer(QStringLiteral("Chausiku"), 2000);
    await(customers->adjustBalance(id, 1500));
    const auto row = customerRow(id);
    EXPECT_DOUBLE_EQ(row->balance, 3500);
    // The delta changes neither the row's sync status nor its version: the entry goes out with
    // version 0, and the row stays synced.
    EXPECT_EQ(row->syncStatus, QStringLiteral("synced"));
    const auto queued = entries();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operation, QStringLiteral("balance_delta"));
    // Carries the change of 1500 and not the new balance of 3500.
    EXPECT_EQ(queued[0].payload, QStringLiteral("{\"balanceDelta\":1500.0}"));
    EXPECT_EQ(queued[0].localVersion, 0);
}

TEST_F(SyncCustomerRepositoryTest, RefusedWritesLeaveNothing)
{
    const QString deletedId = addCustomer(QStringLiteral("Deo"), 0);
    await(customers->remove(deletedId));
    const QString otherShop = addCustomer(QStringLiteral("Eliya"), 0, QString::fromLatin1(kKiosk));
    const QString owing = addCustomer(QStringLiteral("Fatma"), 5000);
    addReceivable(owing, 5000, 0);
    const QString limited = addCustomer(QStringLiteral("Gift"), 0);
    // Counted after the setup, because the delete and the receivable above have queued entries of
    // their own.
    const qint64 before = count(QStringLiteral("sync_queue"));
    auto noBusiness = makeCustomers(QString());
    // Also takes effect for the repository made in SetUp, which shares this set.
    deniedRights->insert(AppPermission::grantCredit);
    const Customer limitedCopy = CustomerMapper::fromRow(*customerRow(limited));

    struct Case {
        // Each write is held as a function, so it starts inside the check for a throw. The
        // closures stay in cases until their task is done, which the coroutine lambdas need
        // because they use their captures while running.
        const char* what;
        std::function<QCoro::Task<void>()> write;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases {
        { "delta for a missing customer", [&] { return customers->adjustBalance("nobody", 10); } },
        { "delta for a deleted customer", [&] { return customers->adjustBalance(deletedId, 10); } },
        { "delta for another business's customer",
            [&] { return customers->adjustBalance(otherShop, 10); } },
        { "delta that is not a number", [&] { return customers->adjustBalance(owing, nan); } },
        { "delta without a business", [&] { return noBusiness->adjustBalance(owing, 10); } },
        { "save without a business",
            [&]() -> QCoro::Task<void> { co_await noBusiness->save(newCustomer()); } },
        { "credit limit without the right",
            [&]() -> QCoro::Task<void> {
                // Awaited inside a wrapper because save returns a customer, while the table holds
                // tasks without a result.
                co_await customers->save(limitedCopy.copyWith({ .creditLimit = 50000.0 }));
            } },
        { "new customer with a limit without the right",
            [&]() -> QCoro::Task<void> {
                co_await customers->save(newCustomer().copyWith({ .creditLimit = 1000.0 }));
            } },
        { "delete of a customer who still owes", [&] { return customers->remove(owing); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_ANY_THROW(await(c.write()));
    }
    EXPECT_EQ(count(QStringLiteral("sync_queue")), before);
    // Neither the delta that is not a number nor the refused delete has touched this row.
    EXPECT_DOUBLE_EQ(balance(owing), 5000);
    EXPECT_EQ(customerRow(owing)->isDeleted, 0);
    EXPECT_DOUBLE_EQ(customerRow(limited)->creditLimit, 0);

    // The same edit goes through once the right is back, so it was the right that stopped it.
    deniedRights->clear();
    await(customers->save(limitedCopy.copyWith({ .creditLimit = 50000.0 })));
    EXPECT_DOUBLE_EQ(customerRow(limited)->creditLimit, 50000);
}

TEST_F(SyncCustomerRepositoryTest, DeleteMarksTheRowAndQueuesAnEmptyPayload)
{
    const QString id = addCustomer(QStringLiteral("Halima"), 0);
    addReceivable(id, 3000, 3000); // paid off: no longer stops the delete
    await(customers->remove(id));
    const auto row = customerRow(id);
    // The row is kept and marked, so that the delete can still be sent.
    EXPECT_EQ(row->isDeleted, 1);
    EXPECT_EQ(row->syncStatus, QStringLiteral("pending_delete"));
    // The last entry is the delete's; the receivable was queued before it.
    EXPECT_EQ(entries().back().payload, QStringLiteral("{}"));
}

} // namespace

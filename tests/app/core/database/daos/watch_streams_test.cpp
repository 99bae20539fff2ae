/*
 * Checks which writes make a watched query deliver again. Each case pairs a stream with one write
 * to a table it reads and one write elsewhere, and a shared counter records how many results
 * arrive. All cases run in order against one seeded database, so changes made by earlier cases are
 * still there for later ones. A second test checks that a transaction causes at most one delivery,
 * and none when it is rolled back.
 */
#include "dao_fixture.h"
#include "dao_rows.h"

#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/expense_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "core/database/daos/notification_log_dao.h"
#include "core/database/daos/settings_dao.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/database/daos/team_dao.h"
#include "core/sync/sync_utils.h"

using namespace kivora;
using namespace kivora::testing;

namespace {

using Write = std::function<void(AppDatabase&, Connection&)>;
// Subscribes a stream that counts its results; the returned holder keeps it alive.
using Subscribe = std::function<std::shared_ptr<void>(AppDatabase&, std::shared_ptr<int>)>;

// Wraps a stream factory so that streams of different result types fit in one table of cases. The
// callback ignores the value it gets, so the counter measures deliveries and not changes in
// content.
template <class Make> Subscribe counting(Make make)
{
    return [make](AppDatabase& db, std::shared_ptr<int> count) -> std::shared_ptr<void> {
        // The stream type differs per factory, so it is deduced from the call. Returning it as
        // shared_ptr<void> hides that type but still destroys the stream correctly when the holder
        // goes away.
        auto stream = std::make_shared<decltype(make(db))>(make(db));
        stream->listen([count](const auto&) { ++*count; });
        return stream;
    };
}

// Lives at namespace scope so that the case lambdas can use it without capturing anything.
const QString shop = QString::fromLatin1(kShop);

// Builds an outbox entry in which only the operation id varies, so "op-1" and "op-2" are separate
// operations on the same customer.
SyncQueueTableCompanion queued(const char* operationId)
{
    SyncQueueTableCompanion e;
    e.operationId = QString::fromLatin1(operationId);
    e.entityType = QStringLiteral("customer");
    e.entityId = QStringLiteral("c1");
    e.operation = QStringLiteral("update");
    e.payload = QStringLiteral("{}");
    e.createdAt = qint64(1);
    e.updatedAt = qint64(1);
    // Computed from the same text as the payload above; change the two together.
    e.checksum = SyncUtils::sha256(QStringLiteral("{}"));
    e.localVersion = qint64(1);
    return e;
}

class WatchStreamsTest : public DaoTest {
protected:
    // Puts in the rows that the case writes refer to by id, such as c1, i1, p1, d1 and a1. It runs
    // before any stream is opened, so none of these writes is counted.
    void seed()
    {
        run([this](Connection& c) {
            AppDatabase& d = db();
            d.customerDao().upsert(c, rows::customer("c1", kShop, "Asha", "0712"));
            d.invoiceDao().upsert(c, rows::invoice("i1", kShop, "INV-1", "2024-01-01"));
            d.inventoryDao().upsert(c, rows::item("p1", kShop, "Sukari"));
            d.debtDao().upsert(c, rows::debt("d1", kShop, "2024-01-01"));
            // The payment names d1 as its debt, which is the debt the payments stream watches.
            d.debtDao().upsertPayment(c, rows::payment("pay1", "d1", kShop, "2024-01-02"));
            d.expenseDao().upsert(c, rows::expense("e1", kShop, 1));
            d.teamDao().upsert(c, rows::member("m1", kShop, 1));
            d.cashFlowDao().upsertAccount(c, rows::account("a1", kShop, "Till", 100));
            d.cashFlowDao().upsertTransaction(c, rows::transaction("t1", kShop, "2024-01-01", 1));
            d.cashFlowDao().upsertReconciliation(
                c, rows::reconciliation("r1", kShop, "2024-01-01"));
            d.notificationLogDao().upsertByKey(c, shop, QStringLiteral("low_stock"),
                QStringLiteral("p1"), QStringLiteral("Low"), QStringLiteral("x"));
            d.syncQueueDao().enqueue(c, queued("op-1"));
        });
    }
};

// Each stream re-runs after a write to a table it reads, and only then.
TEST_F(WatchStreamsTest, StreamsRerunOnlyForTheirTables)
{
    // One row of the table: `touching` must cause a delivery and `other` must not.
    struct Case {
        const char* name;
        Subscribe subscribe;
        Write touching;
        Write other;
    };
    const Case cases[] = {
        { "customers", counting([](AppDatabase& db) { return db.customerDao().watchAll(shop); }),
            [](AppDatabase& db, Connection& c) {
                db.customerDao().updateBalance(c, QStringLiteral("c1"), 5);
            },
            [](AppDatabase& db, Connection& c) {
                db.inventoryDao().adjustQuantity(c, QStringLiteral("p1"), 1);
            } },
        { "invoices", counting([](AppDatabase& db) { return db.invoiceDao().watchAll(shop); }),
            [](AppDatabase& db, Connection& c) {
                db.invoiceDao().markConflict(c, QStringLiteral("i1"));
            },
            // Lines alone do not change the invoice list.
            [](AppDatabase& db, Connection& c) {
                db.invoiceDao().replaceItems(c, QStringLiteral("i1"), { rows::line("l1", "i1") });
            } },
        { "overdue invoices",
            counting([](AppDatabase& db) { return db.invoiceDao().watchOverdue(shop); }),
            [](AppDatabase& db, Connection& c) {
                db.invoiceDao().applyCommittedReturn(
                    c, QStringLiteral("i1"), QStringLiteral("CN-1"), 10);
            },
            [](AppDatabase& db, Connection& c) {
                // The customer belongs to the same shop, but a change to it must not wake the
                // overdue list.
                db.customerDao().softDelete(c, QStringLiteral("c1"));
            } },
        { "inventory", counting([](AppDatabase& db) { return db.inventoryDao().watchAll(shop); }),
            [](AppDatabase& db, Connection& c) {
                db.inventoryDao().consumeQuantityDelta(c, QStringLiteral("p1"), 1);
            },
            [](AppDatabase& db, Connection& c) {
                db.debtDao().markSynced(c, QStringLiteral("d1"), 1);
            } },
        { "low stock",
            counting([](AppDatabase& db) { return db.inventoryDao().watchLowStock(shop); }),
            [](AppDatabase& db, Connection& c) {
                db.inventoryDao().updatePricing(c, QStringLiteral("p1"), 1, 2);
            },
            [](AppDatabase& db, Connection& c) {
                // Leaves e1 soft-deleted for the rest of the run. The expenses case later marks
                // that same row as synced and still expects its stream to deliver.
                db.expenseDao().softDelete(c, QStringLiteral("e1"));
            } },
        { "debts", counting([](AppDatabase& db) { return db.debtDao().watchAll(shop); }),
            [](AppDatabase& db, Connection& c) {
                db.debtDao().softDelete(c, QStringLiteral("d1"));
            },
            [](AppDatabase& db, Connection& c) {
                // Debts and their payments are separate tables to the streams. This same write is
                // the touching one in the next case, where marking the debt as synced becomes the
                // unrelated one.
                db.debtDao().markPaymentSynced(c, QStringLiteral("pay1"), 1);
            } },
        { "debt payments", counting([](AppDatabase& db) {
             return db.debtDao().watchPaymentsForDebt(QStringLiteral("d1"));
         }),
            [](AppDatabase& db, Connection& c) {
                db.debtDao().markPaymentSynced(c, QStringLiteral("pay1"), 1);
            },
            [](AppDatabase& db, Connection& c) {
                db.debtDao().markSynced(c, QStringLiteral("d1"), 1);
            } },
        { "expenses", counting([](AppDatabase& db) { return db.expenseDao().watchAll(shop); }),
            [](AppDatabase& db, Connection& c) {
                db.expenseDao().markSynced(c, QStringLiteral("e1"), 1);
            },
            [](AppDatabase& db, Connection& c) {
                db.teamDao().markSynced(c, QStringLiteral("m1"), 1);
            } },
        { "team", counting([](AppDatabase& db) { return db.teamDao().watchAll(shop); }),
            [](AppDatabase& db, Connection& c) {
                db.teamDao().softDelete(c, QStringLiteral("m1"));
            },
            [](AppDatabase& db, Connection& c) {
                db.expenseDao().markSynced(c, QStringLiteral("e1"), 1);
            } },
        { "cash accounts",
            counting([](AppDatabase& db) { return db.cashFlowDao().watchAccounts(shop); }),
            [](AppDatabase& db, Connection& c) {
                // Accounts and transactions mirror each other: each case's touching write is the
                // other's unrelated one, so a stream listening to both tables would fail in either
                // case.
                db.cashFlowDao().adjustAccountBalance(c, shop, QStringLiteral("a1"), 50);
            },
            [](AppDatabase& db, Connection& c) {
                db.cashFlowDao().markTransactionSynced(c, QStringLiteral("t1"), 1);
            } },
        { "cash transactions",
            counting([](AppDatabase& db) { return db.cashFlowDao().watchTransactions(shop); }),
            [](AppDatabase& db, Connection& c) {
                db.cashFlowDao().markTransactionSynced(c, QStringLiteral("t1"), 1);
            },
            [](AppDatabase& db, Connection& c) {
                db.cashFlowDao().adjustAccountBalance(c, shop, QStringLiteral("a1"), 50);
            } },
        { "reconciliations",
            counting([](AppDatabase& db) { return db.cashFlowDao().watchReconciliations(shop); }),
            [](AppDatabase& db, Connection& c) {
                db.cashFlowDao().markReconciliationSynced(c, shop, QStringLiteral("r1"), 1);
            },
            [](AppDatabase& db, Connection& c) {
                // Concerns reconciling, but it is a write to the account, so the reconciliation
                // list must stay quiet.
                db.cashFlowDao().updateAccountLastReconciled(
                    c, shop, QStringLiteral("a1"), QStringLiteral("2024-01-01"));
            } },
        { "notifications",
            counting([](AppDatabase& db) { return db.notificationLogDao().watchAll(shop); }),
            [](AppDatabase& db, Connection& c) { db.notificationLogDao().markAllAsRead(c, shop); },
            [](AppDatabase& db, Connection& c) { db.syncQueueDao().enqueue(c, queued("op-2")); } },
        { "unread notices", counting([](AppDatabase& db) {
             return db.notificationLogDao().watchUnreadCount(shop);
         }),
            [](AppDatabase& db, Connection& c) {
                // Runs after the notifications case, whose touching write marks all of the shop's
                // notices as read. Moving either case changes the rows this call finds.
                db.notificationLogDao().pruneOldRead(c, shop, 0);
            },
            [](AppDatabase& db, Connection& c) { db.settingsDao().setOfflineSince(c, 1); } },
        { "pending outbox",
            counting([](AppDatabase& db) { return db.syncQueueDao().watchPendingCount(); }),
            [](AppDatabase& db, Connection& c) { db.syncQueueDao().markProcessing(c, 1); },
            [](AppDatabase& db, Connection& c) { db.settingsDao().setOfflineSince(c, 1); } },
        { "settings",
            counting([](AppDatabase& db) { return db.settingsDao().watchUserSettings(); }),
            [](AppDatabase& db, Connection& c) { db.settingsDao().clearOfflineSince(c); },
            [](AppDatabase& db, Connection& c) { db.syncQueueDao().deleteCompleted(c); } },
    };
    seed();
    for (const auto& t : cases) {
        // The same assertions serve all cases, so the name is what tells which stream failed.
        SCOPED_TRACE(t.name);
        auto count = std::make_shared<int>(0);
        // Keeps the subscription alive until the end of this iteration; it is then dropped, so a
        // stream does not react to the writes of later cases.
        auto holder = t.subscribe(db(), count);
        settle();
        // Subscribing delivers one result by itself, which is the baseline for the checks below.
        EXPECT_EQ(*count, 1);
        // The unrelated write goes first, while the expected count is still 1. The touching write
        // then has to raise it to 2, which also proves that the silence before it did not come
        // from a dead stream.
        const Write other = t.other;
        run([this, other](Connection& c) { other(db(), c); });
        // Gives an unwanted delivery time to arrive; without the wait the check could pass too
        // early.
        settle();
        EXPECT_EQ(*count, 1);
        const Write touching = t.touching;
        run([this, touching](Connection& c) { touching(db(), c); });
        settle();
        EXPECT_EQ(*count, 2);
    }
}

// Uses the accounts stream to show that deliveries follow commits and not single statements.
TEST_F(WatchStreamsTest, OneTransactionRerunsAStreamOnceAfterCommit)
{
    seed();
    auto count = std::make_shared<int>(0);
    auto holder = counting([](AppDatabase& db) { return db.cashFlowDao().watchAccounts(shop); })(
        db(), count);
    settle();
    tx([this](Connection& c) {
        // Five updates in one transaction add one delivery, so the count goes from 1 to 2 and not
        // to 6.
        for (int i = 0; i < 5; ++i) {
            db().cashFlowDao().adjustAccountBalance(c, shop, QStringLiteral("a1"), 1);
        }
    });
    settle();
    EXPECT_EQ(*count, 2);
    // A rolled-back transaction tells nobody.
    EXPECT_ANY_THROW(tx([this](Connection& c) {
        // The update runs before the throw, so there is a real change to undo, and the count must
        // stay at 2.
        db().cashFlowDao().adjustAccountBalance(c, shop, QStringLiteral("a1"), 1);
        throw std::runtime_error("abort");
    }));
    settle();
    EXPECT_EQ(*count, 2);
}

} // namespace

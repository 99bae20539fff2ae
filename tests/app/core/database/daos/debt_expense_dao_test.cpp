/*
 * Checks the debt and expense DAOs against a real database, covering lookup by invoice reference,
 * list order, soft deletion and sync marks. Each test seeds rows in one job on the worker, then
 * reads them back through a query or a recorded watch stream. Rows that must not appear are seeded
 * among the others, often with values that would sort them first, so a lost filter shows up in the
 * compared ids.
 */
#include "dao_fixture.h"
#include "dao_rows.h"

#include "core/database/daos/debt_dao.h"
#include "core/database/daos/expense_dao.h"

using namespace kivora;
using namespace kivora::testing;

namespace {

// Reduces rows to their ids in the order delivered, so one comparison checks both which rows came
// back and how they were sorted.
template <class Row> std::vector<QString> idsOf(const std::vector<Row>& rows)
{
    std::vector<QString> ids;
    for (const auto& r : rows) {
        ids.push_back(r.id);
    }
    return ids;
}

class DebtDaoTest : public DaoTest {
protected:
    DebtDao& dao() { return db().debtDao(); }
};

TEST_F(DebtDaoTest, InvoiceRefFindsOnlyTheOpenReceivable)
{
    // The jobs capture this pointer by value; run() waits for each job to finish before the test
    // goes on.
    DebtDao* d = &dao();
    run([d](Connection& c) {
        d->upsert(c, rows::debt("no-ref", kShop, "2024-01-01", ""));
        d->upsert(c, rows::debt("open", kShop, "2024-01-01", "INV-1"));
        auto off = rows::debt("written-off", kShop, "2024-01-01", "INV-2");
        off.isWrittenOff = qint64(1);
        d->upsert(c, off);
        auto gone = rows::debt("deleted", kShop, "2024-01-01", "INV-3");
        gone.isDeleted = qint64(1);
        d->upsert(c, gone);
        d->upsert(c, rows::debt("kiosk", kKiosk, "2024-01-01", "INV-4"));
    });
    // A null expected means that no debt may be found.
    struct Case {
        const char* business;
        const char* ref;
        const char* expected;
    };
    const Case cases[] = {
        { kShop, "INV-1", "open" },
        // Most debts have no reference: an empty one must not pick one of them.
        { kShop, "", nullptr },
        { kShop, "INV-2", nullptr },
        { kShop, "INV-3", nullptr },
        { kShop, "INV-4", nullptr },
        { kKiosk, "INV-4", "kiosk" },
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.ref);
        const auto found = run([d, t](Connection& c) {
            return d->getByInvoiceRef(c, rows::s(t.business), rows::s(t.ref));
        });
        // Turns both "nothing found" and a null expected into an empty QString, so one comparison
        // covers hits and misses.
        EXPECT_EQ(found ? found->id : QString(), t.expected ? rows::s(t.expected) : QString());
    }
}

// Due dates compare as text, where an empty string comes before "2024-01-10". The kiosk and
// deleted debts are dated 2023 and 2020, so either would land ahead of "jan" if its filter failed.
TEST_F(DebtDaoTest, WatchAllOrdersByDueDateWithUndatedFirst)
{
    DebtDao* d = &dao();
    run([d](Connection& c) {
        d->upsert(c, rows::debt("may", kShop, "2024-05-01"));
        d->upsert(c, rows::debt("undated", kShop, ""));
        d->upsert(c, rows::debt("jan", kShop, "2024-01-10"));
        d->upsert(c, rows::debt("kiosk", kKiosk, "2023-01-01"));
        d->upsert(c, rows::debt("gone", kShop, "2020-01-01"));
        d->softDelete(c, QStringLiteral("gone"));
    });
    auto watched = record(dao().watchAll(QString::fromLatin1(kShop)));
    EXPECT_EQ(idsOf(watched.last()), (std::vector<QString> { "undated", "jan", "may" }));
}

// The hidden payment is dated May and the other debt's payment mid-April, so both would come
// before p-apr or p-mar if let through. No d2 debt is seeded.
TEST_F(DebtDaoTest, PaymentsOfADeletedDebtStayListedNewestFirst)
{
    DebtDao* d = &dao();
    run([d](Connection& c) {
        d->upsert(c, rows::debt("d1", kShop, "2024-05-01"));
        d->upsertPayment(c, rows::payment("p-mar", "d1", kShop, "2024-03-01"));
        d->upsertPayment(c, rows::payment("p-apr", "d1", kShop, "2024-04-01"));
        auto hidden = rows::payment("p-hidden", "d1", kShop, "2024-05-01");
        hidden.isDeleted = qint64(1);
        d->upsertPayment(c, hidden);
        d->upsertPayment(c, rows::payment("p-other", "d2", kShop, "2024-04-15"));
        d->softDelete(c, QStringLiteral("d1"));
    });
    auto watched = record(dao().watchPaymentsForDebt(QStringLiteral("d1")));
    EXPECT_EQ(idsOf(watched.last()), (std::vector<QString> { "p-apr", "p-mar" }));

    // Marks one payment as synced after its debt was deleted. The debt must keep pending_delete,
    // which shows that the payment's mark does not spill over to its parent.
    run([d](Connection& c) { d->markPaymentSynced(c, QStringLiteral("p-mar"), 777); });
    const auto debtRow = run([d](Connection& c) { return d->getById(c, QStringLiteral("d1")); });
    EXPECT_EQ(debtRow->syncStatus, QLatin1String("pending_delete"));
    const auto paymentRow = run([this](Connection& c) {
        return c.selectOne(db().debtPaymentsTable(), QStringLiteral("WHERE id = 'p-mar'"));
    });
    EXPECT_EQ(paymentRow->syncStatus, QLatin1String("synced"));
    EXPECT_EQ(paymentRow->serverUpdatedAt, 777);
}

class ExpenseDaoTest : public DaoTest {
protected:
    ExpenseDao& dao() { return db().expenseDao(); }
};

// Creation times 10, 30 and 20 must come back as 30, 20, 10, an order that differs from the
// insertion order. The kiosk row at 40 would lead the list if the business filter failed.
TEST_F(ExpenseDaoTest, WatchAllIsNewestFirstAndDropsDeleted)
{
    ExpenseDao* d = &dao();
    run([d](Connection& c) {
        d->upsert(c, rows::expense("old", kShop, 10));
        d->upsert(c, rows::expense("new", kShop, 30));
        d->upsert(c, rows::expense("mid", kShop, 20));
        d->upsert(c, rows::expense("kiosk", kKiosk, 40));
    });
    auto watched = record(dao().watchAll(QString::fromLatin1(kShop)));
    EXPECT_EQ(idsOf(watched.last()), (std::vector<QString> { "new", "mid", "old" }));
    run([d](Connection& c) {
        d->softDelete(c, QStringLiteral("mid"));
        d->markSynced(c, QStringLiteral("old"), 5);
    });
    // The stream is still subscribed, so the writes make its query run again. Without this wait,
    // last() could still hold the earlier three rows.
    settle();
    EXPECT_EQ(idsOf(watched.last()), (std::vector<QString> { "new", "old" }));
    const auto mid = run([d](Connection& c) { return d->getById(c, QStringLiteral("mid")); });
    // Soft deletion keeps the row readable by id. The assertion ends the test here if it is gone,
    // before the optional is dereferenced.
    ASSERT_TRUE(mid.has_value());
    EXPECT_EQ(mid->isDeleted, 1);
    EXPECT_EQ(mid->syncStatus, QLatin1String("pending_delete"));
}

} // namespace

/*
 * Tests the cash flow DAO with two businesses, the shop and the kiosk, that deliberately share
 * account and reconciliation ids. Rows are written through the DAO inside run() and read back by
 * business and id, so that a statement lacking the business in its condition shows up as a change
 * in the wrong row. Alongside the values the tests watch the sync columns, because local edits,
 * marks after a push and changes pulled from the cloud leave them in different states. The watch
 * tests record what a stream emits and call settle() after a write, before they look at the newest
 * list.
 */
#include "dao_fixture.h"
#include "dao_rows.h"

#include "core/database/daos/cash_flow_dao.h"

using namespace kivora;
using namespace kivora::testing;

namespace {

// Gives the tests the DAO and a one-line read of an account. The read returns an empty optional
// when the pair of business and id is unknown, so tests that dereference it count on the row being
// there.
class CashFlowDaoTest : public DaoTest {
protected:
    CashFlowDao& dao() { return db().cashFlowDao(); }
    std::optional<CashAccountsTableData> account(const char* business, const char* id)
    {
        CashFlowDao* d = &dao();
        return run([d, business, id](Connection& c) {
            return d->getAccountById(c, rows::s(business), rows::s(id));
        });
    }
};

TEST_F(CashFlowDaoTest, BalanceAdjustmentsAddUpInEitherOrder)
{
    CashFlowDao* d = &dao();
    // The same two changes in both orders. An adjustment that added to the stored balance gives
    // one result for both; one that wrote a total worked out earlier would not.
    const std::vector<std::vector<double>> orders { { 500, -200 }, { -200, 500 } };
    for (const auto& order : orders) {
        run([d, order](Connection& c) {
            // Runs again in the second round and sets the balance back to 1000, so the rounds do
            // not build on each other.
            auto a = rows::account("till", kShop, "Till", 1000);
            a.syncStatus = QStringLiteral("synced");
            d->upsertAccount(c, a);
            d->upsertAccount(c, rows::account("till", kKiosk, "Kiosk till", 50));
            for (double delta : order) {
                d->adjustAccountBalance(
                    c, QString::fromLatin1(kShop), QStringLiteral("till"), delta);
            }
            // Wrong business or no account id: nothing moves.
            d->adjustAccountBalance(c, QStringLiteral("biz-none"), QStringLiteral("till"), 999);
            d->adjustAccountBalance(c, QString::fromLatin1(kShop), QString(), 999);
        });
        const auto till = account(kShop, "till");
        // 1000 + 500 - 200 = 1300 in both rounds. The two adjustments of 999, for an unknown
        // business and for an empty account id, are not in the sum.
        EXPECT_EQ(till->balance, 1300);
        // An adjustment is no edit to be pushed: the account stays synced and its version stays at
        // 1.
        EXPECT_EQ(till->syncStatus, QLatin1String("synced"));
        EXPECT_EQ(till->localVersion, 1);
        EXPECT_EQ(account(kKiosk, "till")->balance, 50);
    }
}

TEST_F(CashFlowDaoTest, AccountsAreKeyedByBusinessAndId)
{
    CashFlowDao* d = &dao();
    run([d](Connection& c) {
        d->upsertAccount(c, rows::account("mpesa", kShop, "M-Pesa", 10));
        d->upsertAccount(c, rows::account("mpesa", kKiosk, "M-Pesa", 20));
        // The second upsert of the shop's account updates it, not the kiosk's.
        d->upsertAccount(c, rows::account("mpesa", kShop, "M-Pesa Shop", 10));
    });
    EXPECT_EQ(account(kShop, "mpesa")->name, QLatin1String("M-Pesa Shop"));
    EXPECT_EQ(account(kKiosk, "mpesa")->name, QLatin1String("M-Pesa"));
    EXPECT_FALSE(account("biz-none", "mpesa").has_value());
}

TEST_F(CashFlowDaoTest, AccountMarksKeepTheirColumns)
{
    CashFlowDao* d = &dao();
    const QString shop = QString::fromLatin1(kShop);
    run([d, shop](Connection& c) {
        // Starts from a pending edit at version 3, so that a mark which reset the status or raised
        // the version would be noticed.
        auto a = rows::account("bank", kShop, "Bank");
        a.syncStatus = QStringLiteral("pending_update");
        a.localVersion = qint64(3);
        d->upsertAccount(c, a);
        d->upsertAccount(c, rows::account("bank", kKiosk, "Bank"));
        d->updateAccountLastReconciled(
            c, shop, QStringLiteral("bank"), QStringLiteral("2024-03-01"));
    });
    auto bank = account(kShop, "bank");
    EXPECT_EQ(bank->lastReconciled, QLatin1String("2024-03-01"));
    EXPECT_EQ(bank->syncStatus, QLatin1String("pending_update"));
    EXPECT_EQ(bank->localVersion, 3);
    // The kiosk's account has the same id and must stay unreconciled, which reads as an empty
    // text.
    EXPECT_EQ(account(kKiosk, "bank")->lastReconciled, QString());

    // A deletion pulled from the cloud: deleted and synced at once, nothing left to push.
    run([d, shop](Connection& c) {
        d->applyRemoteAccountDeletion(c, shop, QStringLiteral("bank"), 4242);
    });
    bank = account(kShop, "bank");
    EXPECT_EQ(bank->isDeleted, 1);
    EXPECT_EQ(bank->syncStatus, QLatin1String("synced"));
    EXPECT_EQ(bank->serverUpdatedAt, 4242);
    EXPECT_EQ(account(kKiosk, "bank")->isDeleted, 0);

    // A deletion made here still has to reach the cloud, so it ends as pending_delete, unlike the
    // pulled one above, which ends as synced.
    run([d](Connection& c) {
        d->softDeleteAccount(c, QString::fromLatin1(kKiosk), QStringLiteral("bank"));
    });
    EXPECT_EQ(account(kKiosk, "bank")->syncStatus, QLatin1String("pending_delete"));
}

TEST_F(CashFlowDaoTest, WatchedBalancesFollowAdjustments)
{
    CashFlowDao* d = &dao();
    run([d](Connection& c) {
        d->upsertAccount(c, rows::account("till", kShop, "Till", 1000));
        d->upsertAccount(c, rows::account("bank", kShop, "Bank", 0));
    });
    auto watched = record(dao().watchAccounts(QString::fromLatin1(kShop)));
    ASSERT_EQ(watched.last().size(), 2u);
    // Accounts come in name order: Bank is first although Till was saved before it. The till is
    // therefore at index 1 below.
    EXPECT_EQ(watched.last()[0].name, QLatin1String("Bank"));
    run([d](Connection& c) {
        d->adjustAccountBalance(c, QString::fromLatin1(kShop), QStringLiteral("till"), 250);
    });
    // The stream must emit again by itself after the adjustment; only then does the last list hold
    // 1000 + 250 = 1250.
    settle();
    EXPECT_EQ(watched.last()[1].balance, 1250);
}

TEST_F(CashFlowDaoTest, TransactionsAndReconciliationsOrderAndKeys)
{
    CashFlowDao* d = &dao();
    run([d](Connection& c) {
        // t-early and t-late share a date, so the date alone cannot order them. The one saved
        // later has to come first.
        d->upsertTransaction(c, rows::transaction("t-early", kShop, "2024-03-02", 10));
        d->upsertTransaction(c, rows::transaction("t-late", kShop, "2024-03-02", 20));
        d->upsertTransaction(c, rows::transaction("t-old", kShop, "2024-03-01", 30));
        d->upsertTransaction(c, rows::transaction("t-kiosk", kKiosk, "2024-03-05", 1));
        // Has the newest date of the shop's transactions and would head the list if deleted rows
        // were not filtered out.
        auto gone = rows::transaction("t-gone", kShop, "2024-03-09", 1);
        gone.isDeleted = qint64(1);
        d->upsertTransaction(c, gone);
        d->upsertReconciliation(c, rows::reconciliation("r1", kShop, "2024-03-01"));
        d->upsertReconciliation(c, rows::reconciliation("r2", kShop, "2024-03-02"));
        // The same id r1 as in the shop. The mark below names the kiosk and may only reach this
        // row.
        d->upsertReconciliation(c, rows::reconciliation("r1", kKiosk, "2024-02-01"));
        d->markReconciliationSynced(c, QString::fromLatin1(kKiosk), QStringLiteral("r1"), 9);
        d->markTransactionSynced(c, QStringLiteral("t-old"), 8);
    });
    auto txs = record(dao().watchTransactions(QString::fromLatin1(kShop)));
    std::vector<QString> ids;
    for (const auto& t : txs.last()) {
        ids.push_back(t.id);
    }
    // Newest date first: the two of March 2nd, then the one of March 1st. The kiosk's and the
    // deleted transaction are missing.
    EXPECT_EQ(ids, (std::vector<QString> { "t-late", "t-early", "t-old" }));

    auto recs = record(dao().watchReconciliations(QString::fromLatin1(kShop)));
    // Two rows and not three: the kiosk's r1 stays out, and r2 leads with the later date.
    ASSERT_EQ(recs.last().size(), 2u);
    EXPECT_EQ(recs.last()[0].id, QLatin1String("r2"));
    const auto shopR1 = run([d](Connection& c) {
        return d->getReconciliationById(c, QString::fromLatin1(kShop), QStringLiteral("r1"));
    });
    const auto kioskR1 = run([d](Connection& c) {
        return d->getReconciliationById(c, QString::fromLatin1(kKiosk), QStringLiteral("r1"));
    });
    // The shop's r1 is untouched by the kiosk's mark and still waits to be created in the cloud.
    EXPECT_EQ(shopR1->syncStatus, QLatin1String("pending_create"));
    EXPECT_EQ(kioskR1->syncStatus, QLatin1String("synced"));
    const auto old
        = run([d](Connection& c) { return d->getTransactionById(c, QStringLiteral("t-old")); });
    // Transactions are marked by id alone, without a business, unlike the reconciliations.
    EXPECT_EQ(old->serverUpdatedAt, 8);
}

} // namespace

/*
 * Drives the cash, expense and outbox write paths with seeded random steps and keeps a small
 * in-memory model beside the database. Each step predicts from the model whether a write should
 * succeed, runs it, and updates the model only when the write is expected to be stored. A refused
 * or rolled-back write that still moved money therefore shows up as a difference when the model is
 * compared with the tables. One database serves all the seeds, so each round starts by clearing
 * the method accounts and counting the rows already there.
 */
#include "finance_fixture.h"

#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_contract.h"
#include "features/finance/data/expense_save.h"
#include "features/finance/data/payment_account_service.h"
#include "features/finance/data/sync_expense_repository.h"

#include <gtest/gtest.h>

#include <QHash>

#include <limits>
#include <random>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Random sequences of every cash write, refused and failed ones included, against a model of
// what each balance must be: its opening (or latest activation) amount plus the effect of
// every transaction stored since.
class CashInvariantTest : public FinanceTest {
protected:
    void SetUp() override
    {
        // The repository below takes its database, policy and clock from the fixture, so the base
        // setup has to run first.
        FinanceTest::SetUp();
        expenses = std::make_shared<SyncExpenseRepository>(kShop, db(), *policy, time.clock());
    }

    // A deleted account leaves live but keeps its entry in balance, so check still verifies its
    // row and a later revival continues from the same figure.
    struct Model {
        QHash<QString, double> balance;
        QSet<QString> live;
    };

    // Call this only after the matching write succeeded; an id without an entry would silently
    // start from 0.
    void apply(Model& m, const CashTransaction& t)
    {
        for (const auto& e : t.balanceEffects())
            m.balance[e.accountId] += e.delta;
    }

    // Asks only about accounts whose balance the transaction changes, so a deleted account that is
    // named but not affected does not count as a refusal.
    bool canMove(const Model& m, const CashTransaction& t) const
    {
        for (const auto& e : t.balanceEffects())
            if (!m.live.contains(e.accountId))
                return false;
        return true;
    }

    void check(const Model& m)
    {
        // Walks only the accounts this model knows, which leaves out accounts created by earlier
        // seeds.
        for (auto it = m.balance.begin(); it != m.balance.end(); ++it) {
            const auto row = accountRow(it.key());
            ASSERT_TRUE(row) << it.key().toStdString();
            EXPECT_NEAR(row->balance, it.value(), 1e-6) << it.key().toStdString();
            EXPECT_EQ(row->isDeleted == 0, m.live.contains(it.key())) << it.key().toStdString();
        }
        const qint64 entries = run([](Connection& c) {
            return c
                .scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_type = ?"),
                    { outbox::entity::cashTransaction })
                .toInt();
        });
        // Both counts cover the whole database, including the transactions written by
        // emptyAccount. A refused write that left a row without its queue entry, or the reverse,
        // breaks the equality.
        EXPECT_EQ(entries, count(QStringLiteral("cash_transactions")));
    }

    // Moves an account's money out (or in) so it can be deleted.
    void emptyAccount(const QString& id)
    {
        // The balance is read once and reversed exactly: -250 leads to a deposit of 250, and 0
        // writes nothing.
        const double held = accountRow(id)->balance;
        if (held > 0)
            await(cash->addTransaction(transaction(CashTransactionType::withdrawal, held, id, {})));
        else if (held < 0)
            await(cash->addTransaction(transaction(CashTransactionType::deposit, -held, {}, id)));
    }

    std::shared_ptr<SyncExpenseRepository> expenses;
};

TEST_F(CashInvariantTest, BalancesAreOpeningPlusStoredTransactions)
{
    for (const unsigned seed : { 7u, 42u, 2026u }) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // The result lies in 0 to n - 1, so n must be above zero.
        const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        // Whole hundreds from 100 to 50000. Sums of these, and of their halves, are exact in a
        // double, which lets the delete step compare a balance with 0 directly.
        const auto amount = [&] { return double(1 + pick(500)) * 100; };
        const QString methods[] = { "pm_cash", "pm_mpesa", "pm_bank" };
        Model m;
        QStringList custom;
        std::vector<std::pair<ExpenseSaver, ExpenseSaveInput>> pending;
        // Rows from earlier seeds remain, so the expected counts start from what is stored now
        // instead of from zero.
        qint64 expensesSaved = count(QStringLiteral("expenses"));
        qint64 payables = count(QStringLiteral("debts"));
        // Earlier seeds' accounts stay in the table but not in this model.
        for (const QString& id : methods)
            if (accountRow(id) && !accountRow(id)->isDeleted) {
                emptyAccount(id);
                await(cash->deleteAccount(id));
            }

        for (int step = 0; step < 150; ++step) {
            // Deleted accounts and methods not yet activated stay in the draw on purpose; they are
            // what leads to the refusal branches.
            QStringList all = custom;
            for (const QString& id : methods)
                all.append(id);
            const QString any = all.isEmpty() ? QString() : all[pick(int(all.size()))];
            const QString other = all.isEmpty() ? QString() : all[pick(int(all.size()))];
            switch (pick(10)) {
            case 0: { // a new account
                const double opening = amount();
                const QString id = await(cash->saveAccount(account({}, "A", opening)));
                custom.append(id);
                m.balance[id] = opening;
                m.live.insert(id);
                break;
            }
            case 1: // an edit tries to set the balance; it stays
                if (!custom.isEmpty()) {
                    const QString id = custom[pick(int(custom.size()))];
                    await(cash->saveAccount(account(id, "Edited", amount())));
                    m.live.insert(id); // an edit revives
                }
                break;
            case 2: { // activation: nothing when live, the counted money when not
                const QString id = methods[pick(3)];
                const double counted = amount();
                if (await(cash->activateMethodAccount(account(id, "M", counted)))) {
                    m.balance[id] = counted;
                    m.live.insert(id);
                }
                break;
            }
            case 3: // only an empty live account can be deleted
                if (!any.isEmpty() && accountRow(any)) {
                    // The other branch covers a live account that holds money and also one that is
                    // already deleted; both must throw.
                    if (m.live.contains(any) && m.balance.value(any) == 0) {
                        await(cash->deleteAccount(any));
                        m.live.remove(any);
                    } else {
                        EXPECT_THROW(await(cash->deleteAccount(any)), CashAccountNotEmpty);
                    }
                }
                break;
            case 4:
            case 5: { // the three kinds, refused when an account is gone
                const QString types[] = { CashTransactionType::deposit,
                    CashTransactionType::withdrawal, CashTransactionType::transfer };
                // The two accounts are drawn independently, so they can be the same one.
                const CashTransaction t = transaction(types[pick(3)], amount(), any, other);
                if (canMove(m, t)) {
                    await(cash->addTransaction(t));
                    apply(m, t);
                } else {
                    EXPECT_THROW(await(cash->addTransaction(t)), CashWriteRefused);
                }
                break;
            }
            case 6: { // a money move of another feature, failing inside the caller's write
                const MoneyMove move {
                    .accountId = any, .isDeposit = pick(2) == 0, .amount = amount()
                };
                const auto t = moneyMoveTransaction(move);
                if (!t)
                    break;
                OfflineFirstWriter writer(db(), *policy, time.clock());
                const CashFlowDao* dao = &db().cashFlowDao();
                const bool fail = pick(2) == 0;
                auto work = [dao, move, fail](OutboxWriteScope& scope) {
                    moveMoneyForAccountStep(scope, *dao, kShop, move);
                    // Thrown after the money step has run, so the move has to be undone together
                    // with the caller's write.
                    if (fail)
                        throw std::runtime_error("the caller's own write failed");
                };
                // Two causes end here, the caller's own error and a refused move, so no single
                // exception type is expected. The model stays untouched in both.
                if (fail || !canMove(m, *t)) {
                    EXPECT_ANY_THROW(await(writer.write(std::move(work))));
                } else {
                    await(writer.write(std::move(work)));
                    apply(m, *t);
                }
                break;
            }
            case 7: { // an expense, paid, in part or all on credit, retried after a failure
                ExpenseSaveInput in;
                in.amount = amount();
                in.amountText = QString::number(in.amount, 'f', 0);
                in.onCredit = pick(2) == 0;
                // On credit the draw gives nothing, half or all: for 300 that is 0, 150 or 300.
                in.paidNow = in.onCredit ? std::floor(in.amount * pick(3) / 2) : in.amount;
                in.date = QDate(2026, 3, 7);
                in.categoryLabel = QStringLiteral("Rent");
                // Without a live account the expense is still saved, but no balance is expected to
                // change.
                if (!any.isEmpty() && m.live.contains(any))
                    in.account = await(cash->getAccountById(any));
                ExpenseSaver saver;
                ExpenseSaver::Context c;
                c.expenses = expenses;
                c.uid = QStringLiteral("u1");
                c.can = [](AppPermission) { return true; };
                const bool withdraws = in.account && in.paidNow > 0;
                const bool pays = ExpenseSaver::recordsCredit(in);
                if (withdraws && pick(3) == 0) {
                    // The account goes before Save: nothing is stored; then it comes back.
                    dropAccount(in.account->id());
                    EXPECT_ANY_THROW(await(saver.save(in, c)));
                    // Read after the failed save. The model is not adjusted here, so money taken
                    // by that attempt would surface in the final check.
                    const double kept = accountRow(in.account->id())->balance;
                    await(cash->saveAccount(*in.account));
                    EXPECT_EQ(accountRow(in.account->id())->balance, kept);
                }
                // The same saver and input are used for the retry and the repeat, and together
                // they must add one expense, at most one debt and one withdrawal.
                await(saver.save(in, c));
                await(saver.save(in, c)); // pressed again after success: nothing more
                ++expensesSaved;
                payables += pays ? 1 : 0;
                if (withdraws)
                    m.balance[in.account->id()] -= in.paidNow;
                EXPECT_EQ(count(QStringLiteral("expenses")), expensesSaved);
                EXPECT_EQ(count(QStringLiteral("debts")), payables);
                break;
            }
            case 8: { // a reconciliation changes no balance
                if (any.isEmpty())
                    break;
                DailyReconciliation::Fields f;
                f.accountId = any;
                // Days stop at 28 and are padded to two digits, so a draw of 4 gives 2026-03-05.
                f.date = QStringLiteral("2026-03-%1").arg(1 + pick(28), 2, 10, QLatin1Char('0'));
                f.closingBalance = amount();
                await(cash->saveReconciliation(DailyReconciliation(f)));
                break;
            }
            case 9: { // a number that is not finite is refused
                const CashTransaction t = transaction(CashTransactionType::deposit,
                    std::numeric_limits<double>::quiet_NaN(), {}, any);
                EXPECT_THROW(await(cash->addTransaction(t)), CashWriteRefused);
                break;
            }
            }
        }
        // Runs once per seed, after all 150 steps, so a mismatch names the seed and account but
        // not the step that caused it.
        check(m);
    }
}

} // namespace

/*
 * Runs a seeded random sequence of ledger writes and compares the database with figures kept in
 * memory. Each step picks a customer and a kind of write, gathers the debts still open, performs
 * the write and ends in checkInvariant(). Payments must add to credit, cashIn and bankIn before
 * that check, since it measures the stored balances against them. The first step with a failure
 * ends the run.
 */
#include "ledger_fixture.h"

#include "features/debt/data/customer_debt_sync_service.h"
#include "features/debt/data/customer_payment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Every write of the ledger in a random order, with the clock moving and failures injected:
// after each step every customer's balance is what their open receivables still count less
// the credit they hold, every account holds exactly the money paid, a failed step leaves
// nothing, and a retried one is written once.
class LedgerInvariantTest : public LedgerTest {
protected:
    // Equality is exact, without a tolerance, which suits two readings with no write between them.
    // The numbers are matched by position.
    struct Snapshot {
        std::vector<double> numbers;
        bool operator==(const Snapshot&) const = default;
    };

    // The sync queue is counted along with the ledger tables, so a change left queued by a failed
    // write shows up too. COALESCE turns the sum over an empty table into 0.
    Snapshot snapshot()
    {
        return run([](Connection& c) {
            Snapshot s;
            for (const char* sql : { "SELECT COUNT(*) FROM debts", "SELECT COUNT(*) FROM debt_payments",
                     "SELECT COUNT(*) FROM cash_transactions", "SELECT COUNT(*) FROM sync_queue",
                     "SELECT COALESCE(SUM(paid_amount), 0) FROM debts",
                     "SELECT COALESCE(SUM(balance), 0) FROM customers",
                     "SELECT COALESCE(SUM(balance), 0) FROM cash_accounts",
                     "SELECT COUNT(*) FROM debts WHERE is_deleted = 1 OR is_written_off = 1" })
                s.numbers.push_back(c.scalar(QString::fromLatin1(sql)).toReal());
            return s;
        });
    }

    // Interest is not part of the balance: only original less paid counts. With 5000 lent, 2000
    // repaid and 1000 held as credit, the balance must be 2000. MAX keeps a debt paid beyond its
    // amount from lowering what the others count.
    void checkInvariant(const char* step)
    {
        SCOPED_TRACE(step);
        for (const QString& id : customerIds) {
            const double counted = run([id](Connection& c) {
                return c.scalar(QStringLiteral(
                                    "SELECT COALESCE(SUM(MAX(original_amount - paid_amount, 0)), 0) "
                                    "FROM debts WHERE party_id = ? AND type = 'receivable' "
                                    "AND is_deleted = 0 AND is_written_off = 0 AND status <> 'paid'"),
                    { id })
                    .toReal();
            });
            // Indexing the map gives 0 for a customer who has no credit yet.
            EXPECT_NEAR(balance(id), counted - credit[id], 1e-6) << id.toStdString();
        }
        EXPECT_NEAR(account(QStringLiteral("pm_cash")), cashIn, 1e-6);
        EXPECT_NEAR(account(QStringLiteral("pm_bank")), bankIn, 1e-6);
    }

    // Takes only the first list the stream delivers; a stream that ends without one counts as no
    // debts.
    std::vector<Debt> liveDebts()
    {
        auto stream = debts->watchAll();
        auto task = stream.next();
        return await(std::move(task)).value_or(std::vector<Debt> {});
    }

    // SQLite ties a temp trigger to the connection that created it, so it fires only for writes on
    // the connection exec() uses. ABORT undoes just the failing insert; undoing the earlier steps
    // is up to the surrounding transaction, which is what failOnce() checks.
    void injectFailure(bool on)
    {
        if (on)
            exec("CREATE TEMP TRIGGER injected BEFORE INSERT ON cash_transactions "
                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        else
            exec("DROP TRIGGER IF EXISTS temp.injected");
    }

    // The write fails at its money step; nothing of it may stay.
    template <class F> void failOnce(F write, int& failures)
    {
        const Snapshot before = snapshot();
        injectFailure(true);
        EXPECT_ANY_THROW(await(write()));
        // The trigger has to go before the caller repeats the same write, which must then succeed.
        injectFailure(false);
        EXPECT_EQ(snapshot(), before) << "a failed write left something";
        ++failures;
    }

    std::vector<QString> customerIds;
    // The part of each customer's payments that found no debt to settle.
    std::map<QString, double> credit;
    // Net money expected in the account: payments on payables are subtracted, so it can go below
    // zero.
    double cashIn = 0;
    double bankIn = 0;
};

TEST_F(LedgerInvariantTest, BalancesAndAccountsFollowEveryWrite)
{
    for (const char* name : { "Amina", "Baraka", "Chausiku" })
        customerIds.push_back(addCustomer(QString::fromLatin1(name)));
    // The fixed seed makes a failing step repeatable with the same standard library.
    std::mt19937 rng(20250310);
    // Yields 0 to n - 1, so n must be at least 1; the branches that pick from open first check
    // that it is not empty.
    const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const auto amount = [&rng](int lo, int hi) {
        return double(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    const auto dueText = [&](int days) {
        return now().date().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    };

    int failures = 0;
    int retries = 0;
    for (int step = 0; step < 160; ++step) {
        const QString customer = customerIds[pick(3)];
        const int kind = pick(10);
        // Drawn on every step, but only the two payment branches use it.
        const bool fail = pick(8) == 0;
        // Debts owing less than 1 are left out because the payment branch rounds down to whole
        // units, and 0.6 would become a payment of 0.
        std::vector<Debt> open;
        for (const Debt& d : liveDebts())
            if (!d.isWrittenOff() && d.outstandingAmount(now()) >= 1)
                open.push_back(d);

        if (kind == 0) {
            const double total = amount(1000, 90000);
            // A quarter or half may be paid up front, rounded down: 1001 gives 0, 250 or 500. That
            // part never enters cashIn, since creditSale() touches no account.
            creditSale(customer, total, std::floor(total * pick(3) / 4), dueText(pick(60) - 30));
            checkInvariant("sale on credit");
        } else if (kind == 1 || kind == 2) {
            DebtSaveOperation op;
            Debt::Fields f = receivable(customer, amount(500, 80000), dueText(pick(90) - 45)).fields();
            if (kind == 2) {
                f.interestRatePercent = amount(1, 10);
                f.interestType = pick(2) ? QStringLiteral("compound") : QStringLiteral("simple");
                f.interestPeriod = pick(2) ? QStringLiteral("daily") : QStringLiteral("monthly");
                f.loanDate = dueText(-pick(40));
            }
            // One in five becomes a payable, which the invariant's sum skips, so the customer's
            // balance must not move.
            if (pick(5) == 0)
                f.type = DebtType::payable;
            await(op.save(Debt(f), context()));
            await(op.save(Debt(f), context())); // a retry after success writes nothing
            ++retries;
            checkInvariant("debt saved");
        } else if (kind == 3 || kind == 4) {
            CustomerPayment op;
            // A customer in credit has a negative balance and owes nothing.
            const double owed = std::max(balance(customer), 0.0);
            CustomerPayment::Input in;
            in.customer = CustomerMapper::fromRow(*customerRow(customer));
            in.outstanding = owed;
            // One payment in three exceeds the balance: 1200 owed and a draw of 300 give 1500.
            in.amount = pick(3) == 0 ? amount(1, 5000) + std::floor(owed) : amount(1, 20000);
            in.accountId = pick(2) ? QStringLiteral("pm_cash") : QStringLiteral("pm_bank");
            // The same operation and input are used again below, so a failed attempt must not
            // block the next one.
            if (fail)
                failOnce([&] { return op.record(in, context()); }, failures);
            const CustomerPayment::Result r = await(op.record(in, context()));
            EXPECT_NEAR(r.applied + r.unapplied, in.amount, 1e-6);
            // Only the unapplied part becomes credit, while the account receives everything: 1500
            // with 1200 applied adds 300 to the credit and 1500 to the account.
            credit[customer] += r.unapplied;
            (in.accountId == QLatin1String("pm_cash") ? cashIn : bankIn) += in.amount;
            const Snapshot after = snapshot();
            await(op.record(in, context()));
            EXPECT_EQ(snapshot(), after) << "a retried payment wrote again";
            ++retries;
            checkInvariant("customer payment");
        } else if (kind == 5 && !open.empty()) {
            const Debt d = open[pick(int(open.size()))];
            DebtPaymentOperation op;
            DebtPaymentOperation::Input in;
            in.debtId = d.id();
            // Never more than is outstanding now: 740.6 caps a larger draw at 740.
            in.amount = std::min(amount(1, 60000), std::floor(d.outstandingAmount(now())));
            in.accountId = pick(2) ? QStringLiteral("pm_cash") : QStringLiteral("pm_bank");
            if (fail)
                failOnce([&] { return op.record(in, context()); }, failures);
            // Money comes in for a receivable and goes out for a payable, so the tally moves by
            // plus or minus the amount.
            await(op.record(in, context()));
            (in.accountId == QLatin1String("pm_cash") ? cashIn : bankIn)
                += d.isReceivable() ? in.amount : -in.amount;
            checkInvariant("debt payment");
        } else if (kind == 6 && !open.empty()) {
            Debt::Fields f = storedDebt(open[pick(int(open.size()))].id()).fields();
            // Either the amount changes or the debt moves to a customer picked at random, possibly
            // the same one. A new amount below what was already paid counts as 0, not as credit.
            if (pick(2))
                f.originalAmount = amount(500, 100000);
            else
                f.partyId = customerIds[pick(3)];
            f.paidAmount = 0; // a stale copy: the stored paid amount must stay
            DebtSaveOperation op;
            await(op.save(Debt(f), context()));
            checkInvariant("debt edited");
        } else if (kind == 7 && !open.empty()) {
            // The debt leaves the counted sum, so the balance must fall by what was still owed on
            // it if it is a receivable.
            DebtWriteOffOperation op;
            await(op.writeOff(open[pick(int(open.size()))].id(), QStringLiteral("Other"),
                QString(), context()));
            checkInvariant("write-off");
        } else if (kind == 8 && !open.empty()) {
            // The account tallies stay as they are: money already received on a deleted debt
            // remains in the account.
            DebtDeleteOperation op;
            await(op.remove(open[pick(int(open.size()))].id(), context()));
            checkInvariant("delete");
        } else {
            // Also reached when a debt was needed but none is open. Moving 1 to 20 days ahead must
            // leave balances and accounts unchanged, even with interest-bearing debts.
            setNow(now().addDays(pick(20) + 1));
            checkInvariant("clock moved");
        }
        // Expectations in the helpers do not stop the test, so this ends it at the step that broke
        // the ledger.
        if (::testing::Test::HasFailure())
            FAIL() << "at step " << step;
    }
    // Guards against a sequence that passes because it hardly ever reached the failure and retry
    // paths.
    EXPECT_GT(failures, 3);
    EXPECT_GT(retries, 10);
}

} // namespace

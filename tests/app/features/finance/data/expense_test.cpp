/*
 * Checks expenses from the plain repository up to the add-expense save. ExpenseSaver turns the
 * form's input into an expense, a withdrawal for the part paid now and a payable for a part left
 * on credit, and stores them together or not at all. The expense's id ties them: cash entries
 * carry it as their reference and the payable has the same id. Later edits and deletions correct
 * the money with further cash entries instead of changing old ones, and are refused once a
 * separate payment on the payable stands in the way. Recurring templates and the choice of payment
 * method are checked last.
 */
#include "finance_fixture.h"

#include "core/database/daos/debt_dao.h"
#include "core/database/daos/expense_dao.h"
#include "core/sync/offline_level.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"
#include "core/sync/offline_first_writer.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/debt/data/debt_operations.h"
#include "features/debt/data/sync_debt_repository.h"
#include "features/finance/data/expense_mapper.h"
#include "features/finance/data/expense_money.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/debt_mapper.h"
#include "ledger/debt_step.h"
#include "ledger/write_refusal.h"
#include "features/finance/data/expense_save.h"
#include "features/finance/data/sync_expense_repository.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Activates two method accounts, Cash with 200,000 and M-Pesa with 100,000, from which expected
// balances are worked out. The context callbacks write to templates and read the two flags, so a
// test can change its permission or make template writes fail at any point.
class ExpenseTest : public FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        expenses = std::make_shared<SyncExpenseRepository>(kShop, db(), *policy, time.clock());
        await(cash->activateMethodAccount(account("pm_cash", "Cash", 200'000)));
        await(cash->activateMethodAccount(account("pm_mpesa", "M-Pesa", 100'000)));
    }

    // The amount is passed as text because that is how an expense holds it. An empty id leaves it
    // to the repository to choose one.
    static Expense expense(const QString& amount, const QString& id = {})
    {
        Expense::Fields f;
        f.id = id;
        f.amount = amount;
        f.date = QStringLiteral("2026-03-07");
        f.category = QStringLiteral("rent");
        return Expense(f);
    }

    // Reads by id without hiding deleted rows; the tests of deletions rely on finding the row with
    // isDeleted set to 1.
    std::optional<ExpensesTableData> expenseRow(const QString& id)
    {
        const ExpenseDao* dao = &db().expenseDao();
        return run([dao, id](Connection& c) { return dao->getById(c, id); });
    }

    // The empty filter returns deleted debts as well, so callers have to look at isDeleted
    // themselves.
    std::vector<DebtsTableData> debts()
    {
        const DebtsTableTable* t = &db().debtsTable();
        return run([t](Connection& c) { return c.select(*t, QString()); });
    }

    // Builds a filled-in form. The amount is given as a number and as text without decimals,
    // 25'000 becoming "25000", so test amounts should be whole numbers or the two would differ.
    ExpenseSaveInput input(
        double amount, const QString& accountId, double paidNow, bool onCredit = false)
    {
        ExpenseSaveInput in;
        in.categoryId = QStringLiteral("rent");
        in.categoryLabel = QStringLiteral("Rent");
        in.amountText = QString::number(amount, 'f', 0);
        in.amount = amount;
        in.onCredit = onCredit;
        in.paidNow = paidNow;
        // The account is read now and kept in the input as a snapshot. A test can therefore delete
        // the account afterwards and still save with it.
        if (!accountId.isEmpty())
            in.account = await(cash->getAccountById(accountId));
        // Deliberately not the day that the context calls today, 7 March: a test can tell from a
        // stored date which of the two was used.
        in.date = QDate(2026, 2, 20);
        in.note = QStringLiteral("February");
        in.recipientName = QStringLiteral("Landlord");
        in.recipientPhone = QStringLiteral("+255700000009");
        in.recipientId = QStringLiteral("c1");
        return in;
    }

    ExpenseSaver::Context context()
    {
        ExpenseSaver::Context c;
        c.expenses = expenses;
        c.uid = QStringLiteral("u1");
        // The flag is read when the permission is asked for, not when the context is built. The
        // callbacks hold this, so a context must not outlive its test.
        c.can = [this](AppPermission p) { return allowed && p == AppPermission::manageExpenses; };
        c.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(10, 0)); };
        c.addTemplate = [this](QVariantMap data) -> QCoro::Task<void> {
            // The data is recorded before the possible throw, so a failed attempt shows up in
            // templates too.
            templates.push_back(data);
            if (failTemplates)
                throw std::runtime_error("offline");
            co_return;
        };
        return c;
    }

    std::shared_ptr<SyncExpenseRepository> expenses;
    std::vector<QVariantMap> templates;
    bool allowed = true;
    bool failTemplates = false;
};

TEST_F(ExpenseTest, SaveThenEditKeepsCreationAndRaisesTheVersion)
{
    const QString id = await(expenses->save(expense(QStringLiteral("1500"))));
    auto row = expenseRow(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->localVersion, 1);
    EXPECT_EQ(row->syncStatus, outbox::rowStatus::pendingCreate);
    const qint64 created = row->createdAt;
    SyncQueueTableData e = entries().back();
    EXPECT_EQ(e.operation, outbox::op::create);
    EXPECT_FALSE(payloadOf(e).contains("id"));
    // The edit has to start from a synced row: it must then become pendingUpdate and hold no
    // server time, whatever it held before.
    run([this, id](Connection& c) { db().expenseDao().markSynced(c, id, 99); });
    // The clock moves on before the edit; with the same time, an edit that wrongly renewed
    // createdAt would go unnoticed.
    time.advance(kMinuteMicros);
    await(expenses->save(expense(QStringLiteral("1600"), id)));
    row = expenseRow(id);
    EXPECT_EQ(row->localVersion, 2);
    EXPECT_EQ(row->createdAt, created);
    EXPECT_EQ(row->syncStatus, outbox::rowStatus::pendingUpdate);
    EXPECT_FALSE(row->serverUpdatedAt.has_value());
    e = entries().back();
    EXPECT_EQ(e.operation, outbox::op::update);
    EXPECT_EQ(e.localVersion, 2);
}

TEST_F(ExpenseTest, AmountTextsThatAreNoNumberStoreZero)
{
    const struct {
        const char* text;
        double row;
        const char* back;
    } cases[] = {
        { "1500", 1500, "1500.00" },
        { " 12.5 ", 12.5, "12.50" },
        { "abc", 0, "0.00" },
        { "1,500", 0, "0.00" },
        { "nan", 0, "0.00" },
        { "inf", 0, "0.00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString id = await(expenses->save(expense(QLatin1String(c.text))));
        const auto row = expenseRow(id);
        EXPECT_EQ(row->amount, c.row);
        EXPECT_EQ(ExpenseMapper::fromRow(*row).amount(), QLatin1String(c.back));
        // The payload keeps the text exactly as typed, even where the row stores 0: "abc" is
        // queued as "abc" and " 12.5 " with its spaces.
        EXPECT_EQ(payloadOf(entries().back()).value("amount").toString(), QLatin1String(c.text));
    }
}

TEST_F(ExpenseTest, DeleteHidesTheExpenseAndLeavesItsMoney)
{
    // Watching starts before the save, so the list is seen both with the expense and without it.
    auto list = record(expenses->watchAll());
    const QString id = await(expenses->save(expense(QStringLiteral("1500"))));
    settle();
    ASSERT_EQ(list.last().size(), 1u);
    await(expenses->remove(id));
    settle();
    EXPECT_TRUE(list.last().empty());
    const SyncQueueTableData e = entries().back();
    EXPECT_EQ(e.operation, outbox::op::remove);
    // Unlike the delete entry of a cash account, which names its business, this payload is an
    // empty object. The version is 0 in both.
    EXPECT_EQ(e.payload, QStringLiteral("{}"));
    EXPECT_EQ(e.localVersion, 0);
    SyncExpenseRepository none(QString(), db(), *policy, time.clock());
    EXPECT_THROW(await(none.save(expense(QStringLiteral("1")))), ExpenseWriteRefused);
}

// ---- The add-expense save.

TEST_F(ExpenseTest, RecordsOfANewExpense)
{
    // A payable is written when the expense is on credit and something is left to pay. For 100,000
    // with 40,000 paid, 60,000 is left, so there is one; for 30,000 paid in full nothing is left
    // and the credit flag has no effect. The withdrawal is the part paid now, and with no account
    // the method is "credit".
    const struct {
        const char* what;
        double amount;
        const char* account;
        double paidNow;
        bool onCredit;
        const char* method;
        double withdrawn;
        bool credit;
    } cases[] = {
        { "paid from M-Pesa", 25'000, "pm_mpesa", 25'000, false, "mpesa", 25'000, false },
        { "part on credit", 100'000, "pm_cash", 40'000, true, "cash", 40'000, true },
        { "all on credit, no account", 50'000, "", 0, true, "credit", 0, true },
        { "on credit but paid in full", 30'000, "pm_cash", 30'000, true, "cash", 30'000, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the accounts, so the balance is taken anew before each one: Cash starts
        // its first case at 200,000 and its second at 160,000.
        const double before = c.account[0] ? balance(QLatin1String(c.account)) : 0;
        const qint64 debtsBefore = count(QStringLiteral("debts"));
        // A saver that has succeeded returns its first result again, so every case needs a new
        // one.
        ExpenseSaver saver;
        const ExpenseSaveResult r = await(saver.save(
            input(c.amount, QLatin1String(c.account), c.paidNow, c.onCredit), context()));
        EXPECT_EQ(r.creditRecorded, c.credit);
        EXPECT_EQ(r.toMap(), (QVariantMap { { "saved", true }, { "creditRecorded", c.credit } }));
        const Expense stored = ExpenseMapper::fromRow(*expenseRow(r.expenseId));
        EXPECT_EQ(stored.paymentMethod(), QLatin1String(c.method));
        EXPECT_EQ(stored.paymentAccountId(), QLatin1String(c.account));
        EXPECT_EQ(stored.createdBy(), QStringLiteral("u1"));
        if (c.account[0])
            EXPECT_EQ(balance(QLatin1String(c.account)), before - c.withdrawn);
        EXPECT_EQ(count(QStringLiteral("debts")), debtsBefore + (c.credit ? 1 : 0));
    }
    // The payable of the part on credit.
    const auto all = debts();
    // The amount is enough to pick the debt, since the other payable written above is for 50,000.
    const auto it = std::find_if(all.begin(), all.end(),
        [](const DebtsTableData& d) { return d.originalAmount == 100'000; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->type, QStringLiteral("payable"));
    // The payable holds the whole 100,000 as its original amount and the paid part beside it, not
    // just the remaining 60,000.
    EXPECT_EQ(it->paidAmount, 40'000);
    EXPECT_EQ(it->status, QStringLiteral("current"));
    // Thirty days after today, 7 March: 24 days to the end of March and 6 in April. Counted from
    // the expense's own date, 20 February, it would be 22 March.
    EXPECT_EQ(it->dueDate, QStringLiteral("2026-04-06"));
    EXPECT_EQ(it->note, QStringLiteral("Expense: Rent"));
    EXPECT_EQ(it->partyName, QStringLiteral("Landlord"));
    // The withdrawal is dated today, whatever the expense's date.
    const auto list = record(cash->watchTransactions()).last();
    // Opening money from an activation leaves no transaction, so the withdrawals of the cases are
    // what the list holds. Their description is the recipient's name, not the note.
    for (const CashTransaction& t : list) {
        EXPECT_EQ(t.date(), QStringLiteral("2026-03-07"));
        EXPECT_EQ(t.type(), CashTransactionType::withdrawal);
        EXPECT_EQ(t.description(), QStringLiteral("Landlord"));
    }
}

TEST_F(ExpenseTest, ARetryAfterAFailureWritesOnceAndASecondSaveNothing)
{
    ExpenseSaver saver;
    // The input is built while the account still exists and is reused unchanged for all three
    // saves, as when the same form is submitted again.
    const ExpenseSaveInput in = input(100'000, QStringLiteral("pm_cash"), 40'000, true);
    // The account is gone when Save is pressed: nothing of the expense is stored.
    dropAccount(QStringLiteral("pm_cash"));
    EXPECT_THROW(await(saver.save(in, context())), CashWriteRefused);
    EXPECT_EQ(count(QStringLiteral("expenses")), 0);
    EXPECT_EQ(count(QStringLiteral("debts")), 0);
    // Activation brings the deleted account back with 200,000, so the retry by the same saver can
    // go through.
    await(cash->activateMethodAccount(account("pm_cash", "Cash", 200'000)));
    const ExpenseSaveResult first = await(saver.save(in, context()));
    // The saver remembers its success and returns the same result without writing. The balance is
    // therefore 200,000 - 40,000 = 160,000 and not 120,000.
    const ExpenseSaveResult again = await(saver.save(in, context()));
    EXPECT_EQ(first, again);
    EXPECT_EQ(count(QStringLiteral("expenses")), 1);
    EXPECT_EQ(count(QStringLiteral("cash_transactions")), 1);
    EXPECT_EQ(count(QStringLiteral("debts")), 1);
    EXPECT_EQ(balance("pm_cash"), 160'000);
}

TEST_F(ExpenseTest, RefusedSavesWriteNothing)
{
    const qint64 queued = count(QStringLiteral("sync_queue"));
    {
        ExpenseSaver saver;
        // The flag is restored right after, so that the refusals further down have their own cause
        // and not a missing permission.
        allowed = false;
        EXPECT_THROW(await(saver.save(input(5, "pm_cash", 5), context())), ExpenseSaveRefused);
        allowed = true;
    }
    {
        ExpenseSaver saver;
        auto c = context();
        // An empty user id is refused like a missing permission: an expense needs someone to be
        // recorded as its creator.
        c.uid.clear();
        EXPECT_THROW(await(saver.save(input(5, "pm_cash", 5), c)), ExpenseSaveRefused);
    }
    {
        ExpenseSaver saver;
        // This comes last because the test stays offline from here on. Reading the account for the
        // input still works, as it comes from the local database.
        goOfflineTooLong();
        EXPECT_THROW(
            await(saver.save(input(5, "pm_cash", 5), context())), OfflineRestrictionException);
    }
    EXPECT_EQ(count(QStringLiteral("sync_queue")), queued);
    EXPECT_EQ(count(QStringLiteral("expenses")), 0);
}

TEST_F(ExpenseTest, AnEditKeepsWhoMadeItAndMovesTheMoney)
{
    ExpenseSaver first;
    const ExpenseSaveResult r
        = await(first.save(input(100'000, QStringLiteral("pm_cash"), 40'000, true), context()));
    Expense edited = ExpenseMapper::fromRow(*expenseRow(r.expenseId));
    // These fields are changed in the object handed to the editor and not in the stored row, so
    // the checks at the end show what the save takes from the edited expense and what it sets
    // itself.
    Expense::Fields f = edited.fields();
    f.createdBy = QStringLiteral("first-user");
    f.status = QStringLiteral("pending");
    f.approvedBy = QStringLiteral("boss");
    edited = Expense(f);
    ExpenseSaver editor;
    ExpenseSaveInput in = input(90'000, QStringLiteral("pm_mpesa"), 90'000);
    // Setting edited turns the save into an edit: the result has the id of the first expense and
    // no second expense is made.
    in.edited = edited;
    const ExpenseSaveResult e = await(editor.save(in, context()));
    EXPECT_EQ(e.expenseId, r.expenseId);
    EXPECT_FALSE(e.creditRecorded);
    // The 40,000 back to the cash, 90,000 from M-Pesa, and the payable settled.
    EXPECT_EQ(count(QStringLiteral("cash_transactions")), 3);
    // Cash: 200,000 - 40,000 + 40,000. M-Pesa: 100,000 - 90,000 = 10,000. The refund is an entry
    // of its own, which is why three exist.
    EXPECT_EQ(balance("pm_cash"), 200'000);
    EXPECT_EQ(balance("pm_mpesa"), 10'000);
    // The payable is kept, resized to the new 90,000 and closed as paid; it is neither deleted nor
    // joined by a second one.
    ASSERT_EQ(debts().size(), 1u);
    EXPECT_EQ(debts()[0].originalAmount, 90'000);
    EXPECT_EQ(debts()[0].paidAmount, 90'000);
    EXPECT_EQ(debts()[0].status, QStringLiteral("paid"));
    const Expense stored = ExpenseMapper::fromRow(*expenseRow(r.expenseId));
    // The pending status and the approver are not carried over: an edit writes approved with no
    // approver, while the creator stays the first one.
    EXPECT_EQ(stored.status(), QStringLiteral("approved"));
    EXPECT_EQ(stored.approvedBy(), QString());
    EXPECT_EQ(stored.createdBy(), QStringLiteral("first-user"));
    EXPECT_EQ(stored.paymentMethod(), QStringLiteral("mpesa"));
}

// Each edit or deletion of a saved expense, from its first save: what each account holds
// after it (against before the save), the entries naming the expense, its payable and what
// the action queued.
TEST_F(ExpenseTest, EditsAndDeletionsMoveTheMoney)
{
    // What the form states about paying. In an edit, paidNow is the total paid so far and not an
    // extra payment: 18,000 after 15,000 withdraws 3,000 more.
    struct Pay {
        double amount;
        // An empty account with money paid keeps the account used before, so the extra 3,000 still
        // comes from M-Pesa. With nothing paid, the earlier money goes back to where it came from.
        const char* account; // "": none handed
        double paidNow;
        bool onCredit;
    };
    enum class Act { edit, remove };
    struct Case {
        const char* what;
        Pay first;
        Act act;
        Pay edit;
        // Such a payment raises what is paid from 40,000 to 45,000. An edit that states 45,000 and
        // keeps the amount moves no money; one that changes the amount, or a deletion, is refused.
        bool paymentFirst; // 5,000 paid on its payable before the action
        bool refused;
        // Net effect of the first save, the separate payment and the action together. A deleted
        // expense ends at 0 because its money came back; a refused action leaves the -45,000 that
        // was there before it.
        double cash; // change since before the first save
        double mpesa;
        // Withdrawals and the deposits that reverse them both stay live, so a paid expense that is
        // deleted still counts two entries. The separate payment counts too, as it carries the
        // same reference.
        int entries; // live cash entries naming the expense
        const char* payable; // "none", "deleted" or "original/paid/status"
        // An edit queues the expense first, then its cash entries, then its payable. A deletion
        // queues the expense last, after its money and its payable. An empty text means that the
        // action queued nothing.
        const char* queued; // what the action queued, in order
    };
    // Differences are settled by new entries. Raising 15,000 to 18,000 withdraws 3,000 more, and
    // lowering it to 12,000 deposits 3,000 back. A change of account takes two: 15,000 back to
    // M-Pesa and 15,000 out of Cash, so three entries name the expense. Moving from credit to paid
    // in full keeps the payable and marks it paid.
    const Case cases[] = {
        { "amount up", { 15'000, "pm_mpesa", 15'000, false }, Act::edit,
            { 18'000, "pm_mpesa", 18'000, false }, false, false, 0, -18'000, 2, "none",
            "expense:update cash_transaction:create" },
        { "amount up, the account kept without one handed", { 15'000, "pm_mpesa", 15'000, false },
            Act::edit, { 18'000, "", 18'000, false }, false, false, 0, -18'000, 2, "none",
            "expense:update cash_transaction:create" },
        { "amount down", { 15'000, "pm_mpesa", 15'000, false }, Act::edit,
            { 12'000, "pm_mpesa", 12'000, false }, false, false, 0, -12'000, 2, "none",
            "expense:update cash_transaction:create" },
        { "account changed", { 15'000, "pm_mpesa", 15'000, false }, Act::edit,
            { 15'000, "pm_cash", 15'000, false }, false, false, -15'000, 0, 3, "none",
            "expense:update cash_transaction:create cash_transaction:create" },
        { "paid to on credit", { 15'000, "pm_mpesa", 15'000, false }, Act::edit,
            { 15'000, "", 0, true }, false, false, 0, 0, 2, "15000/0/current",
            "expense:update cash_transaction:create debt:create" },
        { "paid to part paid", { 15'000, "pm_mpesa", 15'000, false }, Act::edit,
            { 15'000, "pm_mpesa", 5'000, true }, false, false, 0, -5'000, 2, "15000/5000/current",
            "expense:update cash_transaction:create debt:create" },
        { "on credit to paid", { 15'000, "", 0, true }, Act::edit,
            { 15'000, "pm_cash", 15'000, false }, false, false, -15'000, 0, 1, "15000/15000/paid",
            "expense:update cash_transaction:create debt:update" },
        { "part paid, amount up on credit", { 100'000, "pm_cash", 40'000, true }, Act::edit,
            { 120'000, "pm_cash", 40'000, true }, false, false, -40'000, 0, 1,
            "120000/40000/current", "expense:update debt:update" },
        { "part paid to paid in full", { 100'000, "pm_cash", 40'000, true }, Act::edit,
            { 100'000, "pm_cash", 100'000, false }, false, false, -100'000, 0, 2,
            "100000/100000/paid", "expense:update cash_transaction:create debt:update" },
        { "a note changed only", { 100'000, "pm_cash", 40'000, true }, Act::edit,
            { 100'000, "", 45'000, true }, true, false, -45'000, 0, 2, "100000/45000/current",
            "expense:update" },
        { "amount changed with a payment on its payable", { 100'000, "pm_cash", 40'000, true },
            Act::edit, { 90'000, "", 40'000, true }, true, true, -45'000, 0, 2,
            "100000/45000/current", "" },
        { "deleted, paid", { 45'000, "pm_mpesa", 45'000, false }, Act::remove, {}, false, false, 0,
            0, 2, "none", "cash_transaction:create expense:delete" },
        { "deleted, on credit", { 50'000, "", 0, true }, Act::remove, {}, false, false, 0, 0, 0,
            "deleted", "debt:delete expense:delete" },
        { "deleted, part paid", { 100'000, "pm_cash", 40'000, true }, Act::remove, {}, false,
            false, 0, 0, 2, "deleted", "cash_transaction:create debt:delete expense:delete" },
        { "deleted with a payment on its payable", { 100'000, "pm_cash", 40'000, true },
            Act::remove, {}, true, true, -45'000, 0, 2, "100000/45000/current", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases have already moved money in the same accounts, so the changes are measured
        // from here.
        const double cashBefore = balance("pm_cash");
        const double mpesaBefore = balance("pm_mpesa");
        ExpenseSaver first;
        const QString id = await(first.save(input(c.first.amount, QLatin1String(c.first.account),
                                               c.first.paidNow, c.first.onCredit),
                                     context()))
                               .expenseId;
        if (c.paymentFirst) {
            // As the debt screen pays a payable: the payment, and its money referenced by the
            // debt's id.
            OfflineFirstWriter writer(db(), *policy, time.clock());
            // Payment and withdrawal go into one write, so the debt cannot show 5,000 paid without
            // the cash having left. The expense's id finds the debt because the two share it.
            await(writer.write([this, id](OutboxWriteScope& scope) {
                DebtPayment::Fields p;
                p.amount = 5'000;
                p.accountId = QStringLiteral("pm_cash");
                DebtStep::addPayment(scope, db().debtDao(), kShop, id, DebtPayment(p));
                CashTransaction t = transaction(
                    CashTransactionType::withdrawal, 5'000, QStringLiteral("pm_cash"), {});
                CashTransactionStep::add(
                    scope, db().cashFlowDao(), kShop, t.copyWith({ .reference = id }));
            }));
        }
        // Queue ids grow, so entries above this one were queued by the action under test and not
        // by the first save or the separate payment.
        const qint64 queuedBefore = entries().empty() ? 0 : entries().back().id;
        bool refused = false;
        try {
            if (c.act == Act::remove) {
                await(expenses->remove(id, QStringLiteral("u1")));
            } else {
                ExpenseSaveInput in = input(
                    c.edit.amount, QLatin1String(c.edit.account), c.edit.paidNow, c.edit.onCredit);
                // The expense is read again from its row, so the edit starts from what is stored
                // and not from the first form.
                in.edited = ExpenseMapper::fromRow(*expenseRow(id));
                // The note changes in every edit, which gives the case with no money to move
                // something to write.
                in.note = QStringLiteral("Changed");
                // The saver of the first save would return its old result without writing, so the
                // edit gets its own.
                ExpenseSaver editor;
                await(editor.save(in, context()));
            }
        } catch (const ExpenseMoneyRefused& e) {
            refused = true;
            EXPECT_FALSE(QString::fromStdString(e.what()).isEmpty());
        }
        EXPECT_EQ(refused, c.refused);
        // The row must still be found after a deletion, marked as deleted. After a refused one it
        // must be live as before.
        EXPECT_EQ(expenseRow(id)->isDeleted, c.act == Act::remove && !c.refused ? 1 : 0);
        // Whole amounts of this size are exact in a double, so comparing without a tolerance
        // works.
        EXPECT_EQ(balance("pm_cash") - cashBefore, c.cash);
        EXPECT_EQ(balance("pm_mpesa") - mpesaBefore, c.mpesa);
        const qint64 named = run([id](Connection& conn) {
            return conn
                .scalar(QStringLiteral("SELECT COUNT(*) FROM cash_transactions WHERE reference = ? "
                                       "AND is_deleted = 0"),
                    { id })
                .toInt();
        });
        EXPECT_EQ(named, c.entries);
        // Deleted debts are in this list too, which lets the text below tell a deleted payable
        // from one that never existed.
        const auto all = debts();
        const auto it = std::find_if(
            all.begin(), all.end(), [&id](const DebtsTableData& d) { return d.id == id; });
        QString payable = QStringLiteral("none");
        if (it != all.end())
            payable = it->isDeleted ? QStringLiteral("deleted")
                                    : QStringLiteral("%1/%2/%3")
                                          .arg(it->originalAmount)
                                          .arg(it->paidAmount)
                                          .arg(it->status);
        EXPECT_EQ(payable, QLatin1String(c.payable));
        QStringList queued;
        for (const SyncQueueTableData& e : entries())
            if (e.id > queuedBefore)
                queued.append(e.entityType + QLatin1Char(':') + e.operation);
        EXPECT_EQ(queued.join(QLatin1Char(' ')), QLatin1String(c.queued));
    }
}

// Its money goes with the expense: the debts screens neither delete an expense's payable nor
// change its amount.
TEST_F(ExpenseTest, ItsPayableIsNotDeletedOrResizedApart)
{
    ExpenseSaver saver;
    const QString id
        = await(saver.save(input(50'000, QString(), 0, true), context())).expenseId;
    LedgerContext ledger;
    ledger.customers = std::make_shared<SyncCustomerRepository>(kShop, db(), [] {}, *policy);
    ledger.debts = std::make_shared<SyncDebtRepository>(kShop, db(), *policy, time.clock());
    // Every permission is granted, so the refusals below come from the debt's tie to its expense
    // and not from missing rights.
    ledger.can = [](AppPermission) { return true; };
    ledger.uid = QStringLiteral("u1");
    EXPECT_THROW(await(DebtDeleteOperation().remove(id, ledger)), WriteRefusedException);
    ASSERT_EQ(debts().size(), 1u);
    EXPECT_EQ(debts()[0].isDeleted, 0);
    // Nor its amount changed there; its due date may be.
    const Debt payable = DebtMapper::fromRow(debts()[0]);
    Debt::Fields more = payable.fields();
    more.originalAmount = 60'000;
    EXPECT_THROW(await(DebtSaveOperation().save(Debt(more), ledger)), WriteRefusedException);
    Debt::Fields later = payable.fields();
    later.dueDate = QStringLiteral("2026-05-01");
    // The same operation that refused the new amount accepts this debt, since its amount is still
    // 50,000 and the due date alone differs.
    await(DebtSaveOperation().save(Debt(later), ledger));
    EXPECT_EQ(debts()[0].originalAmount, 50'000);
    EXPECT_EQ(debts()[0].dueDate, QStringLiteral("2026-05-01"));
    // Deleted with its expense, it goes.
    await(expenses->remove(id, QStringLiteral("u1")));
    EXPECT_EQ(debts()[0].isDeleted, 1);
}

TEST_F(ExpenseTest, RecurringTemplatesAreAddedOnceAfterTheCommit)
{
    // A template is added when the save is recurring and the edited expense was not. Editing one
    // that already recurs adds none, as that would start the same series twice.
    const struct {
        const char* what;
        bool editedWasRecurring;
        bool isEdit;
        bool recurring;
        size_t templates;
    } cases[] = {
        { "new recurring", false, false, true, 1 },
        { "new, not recurring", false, false, false, 0 },
        { "switched on while editing", false, true, true, 1 },
        { "already recurring", true, true, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        templates.clear();
        ExpenseSaveInput in = input(9'000, QStringLiteral("pm_cash"), 9'000);
        in.recurring = c.recurring;
        in.recurrenceType = QStringLiteral("monthly");
        if (c.isEdit) {
            // The edited expense was never stored; it exists to carry an id and the earlier
            // recurrence, the part this test depends on.
            Expense::Fields f = expense(QStringLiteral("9000"), newUuid()).fields();
            f.isRecurring = c.editedWasRecurring;
            f.recurrenceType = c.editedWasRecurring ? QStringLiteral("weekly") : QString();
            in.edited = Expense(f);
        }
        ExpenseSaver saver;
        await(saver.save(in, context()));
        // The repeated save returns the remembered result, so it must not add a second template
        // either.
        await(saver.save(in, context()));
        // An ASSERT, because the checks below index into the list and would read past its end if
        // it were empty.
        ASSERT_EQ(templates.size(), c.templates);
        if (c.templates) {
            // One month after the expense's own date, 20 February. Today, 7 March, plays no part
            // in it.
            EXPECT_EQ(templates[0].value("nextDueDate").toString(), QStringLiteral("2026-03-20"));
            EXPECT_EQ(templates[0].value("amount").toString(), QStringLiteral("9000"));
            EXPECT_EQ(templates[0].value("isActive").toBool(), true);
        }
    }
    // A failing template write never fails the save.
    failTemplates = true;
    ExpenseSaveInput in = input(1'000, QStringLiteral("pm_cash"), 1'000);
    in.recurring = true;
    in.recurrenceType = QStringLiteral("weekly");
    ExpenseSaver saver;
    EXPECT_NO_THROW(await(saver.save(in, context())));
    // Switched off: no recurrence type is kept.
    in.recurring = false;
    // The input still says weekly, but with recurring off the type is left out of the expense.
    EXPECT_EQ(ExpenseSaver::expenseOf(in, "u1").recurrenceType(), QString());
}

TEST(ExpensePaymentMethod, AnEditWithoutAnAccountKeepsHowItWasPaid)
{
    struct Case {
        const char* name;
        const char* method;
        const char* accountId;
    };
    const Case cases[] = {
        { "a credit expense stays on credit", "credit", "" },
        { "a paid one whose account was deleted keeps its method", "mpesa", "pm_mpesa" },
        { "an account's name stays", "Petty box", "a-1" },
    };
    // No account is set in the input, so method and account id have to come from the edited
    // expense. Deriving the method from the missing account would turn a paid expense into one on
    // credit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Expense::Fields f;
        f.id = QStringLiteral("e1");
        f.paymentMethod = QLatin1String(c.method);
        f.paymentAccountId = QLatin1String(c.accountId);
        ExpenseSaveInput in;
        in.edited = Expense(f);
        in.amountText = QStringLiteral("500");
        const Expense written = ExpenseSaver::expenseOf(in, QStringLiteral("u1"));
        EXPECT_EQ(written.paymentMethod(), QLatin1String(c.method));
        EXPECT_EQ(written.paymentAccountId(), QLatin1String(c.accountId));
    }
    // A new expense without an account is one on credit.
    ExpenseSaveInput fresh;
    // With neither an account nor an edited expense there is no earlier method to keep.
    fresh.amountText = QStringLiteral("500");
    EXPECT_EQ(ExpenseSaver::expenseOf(fresh, QStringLiteral("u1")).paymentMethod(), QStringLiteral("credit"));
}

TEST(ExpensePaymentMethod, FollowsTheAccount)
{
    // Wraps an account in an optional, since paymentMethodFor also takes the case of no account.
    const auto of = [](const char* id, const char* name) {
        CashAccount::Fields f;
        f.id = QLatin1String(id);
        f.name = QLatin1String(name);
        return std::optional(CashAccount(f));
    };
    EXPECT_EQ(ExpenseSaver::paymentMethodFor(std::nullopt), QStringLiteral("credit"));
    // For the method accounts the result is the id without its pm_ prefix, so "pm_cash" gives
    // "cash" whatever the display name is. An account with another kind of id, such as a-1, gives
    // its name.
    EXPECT_EQ(ExpenseSaver::paymentMethodFor(of("pm_cash", "Cash")), QStringLiteral("cash"));
    EXPECT_EQ(ExpenseSaver::paymentMethodFor(of("pm_bank", "Bank")), QStringLiteral("bank"));
    EXPECT_EQ(ExpenseSaver::paymentMethodFor(of("pm_card", "Card")), QStringLiteral("card"));
    EXPECT_EQ(ExpenseSaver::paymentMethodFor(of("a-1", "Petty box")), QStringLiteral("Petty box"));
}

} // namespace

/*
 * Runs the cash repository against the fixture's database and checks three things after a write:
 * the rows, the account balances and the entry left in the sync queue. Accounts A with 1000 and B
 * with 500 are saved before a repository test starts, so the queue already holds two creates and
 * expected totals build on those amounts. Account edits, transactions, activation, deletion and
 * reconciliation come first. Money moves follow in two forms, one that reports failure as false
 * and one that throws inside a caller's write. The last tests need no database and check message
 * texts and date parsing.
 */
#include "finance_fixture.h"

#include "core/services/localization_service.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/offline_level.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_utils.h"
#include "features/finance/data/payment_account_service.h"
#include "ledger/cash_mappers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kivora;
using namespace kivora::testing;

namespace {

const QString deposit = CashTransactionType::deposit;
const QString withdrawal = CashTransactionType::withdrawal;
const QString transfer = CashTransactionType::transfer;

// Seeds the two accounts under test. They are saved with an empty id, so the repository picks the
// ids and the tests keep what it returns.
class CashRepositoryTest : public FinanceTest {
protected:
    void SetUp() override
    {
        // The saves below go through the inherited cash repository, so the base set-up has to run
        // first.
        FinanceTest::SetUp();
        aId = await(cash->saveAccount(account({}, QStringLiteral("Till"), 1000)));
        bId = await(cash->saveAccount(account({}, QStringLiteral("Bank"), 500)));
    }
    QString aId;
    QString bId;
};

TEST_F(CashRepositoryTest, NewAccountKeepsItsOpeningBalanceAndQueuesACreate)
{
    const auto row = accountRow(aId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->balance, 1000);
    EXPECT_EQ(row->syncStatus, outbox::rowStatus::pendingCreate);
    EXPECT_EQ(row->localVersion, 1);
    // The queue is read oldest first, and A was saved before B, so the front entry is A's create.
    const SyncQueueTableData e = entries().front();
    EXPECT_EQ(e.entityType, outbox::entity::cashAccount);
    EXPECT_EQ(e.operation, outbox::op::create);
    EXPECT_EQ(e.localVersion, 1);
    // The checksum is taken over the payload text exactly as queued; a payload changed later
    // without a new checksum would no longer match.
    EXPECT_EQ(e.checksum, SyncUtils::sha256(e.payload));
    // The payment-method ids repeat across businesses: the entry names its own.
    EXPECT_EQ(payloadOf(e).value("businessId").toString(), kShop);
}

TEST_F(CashRepositoryTest, EditKeepsTheStoredBalanceInRowAndPayload)
{
    await(cash->addTransaction(transaction(deposit, 250, {}, aId)));
    // The 99999 handed in is ignored. On an edit the balance comes from the stored row, 1000 + 250
    // = 1250, so a stale form cannot overwrite money that moved in the meantime.
    await(cash->saveAccount(account(aId, QStringLiteral("Front till"), 99999)));
    const auto row = accountRow(aId);
    EXPECT_EQ(row->name, QStringLiteral("Front till"));
    EXPECT_EQ(row->balance, 1250);
    // Version 1 from the create and 2 from the edit: the deposit in between moved the balance
    // without raising the account's version.
    EXPECT_EQ(row->localVersion, 2);
    EXPECT_EQ(row->syncStatus, outbox::rowStatus::pendingUpdate);
    const SyncQueueTableData e = entries().back();
    EXPECT_EQ(e.operation, outbox::op::update);
    EXPECT_EQ(e.localVersion, 2);
    EXPECT_EQ(payloadOf(e).value("balance").toDouble(), 1250);
}

TEST_F(CashRepositoryTest, TransactionsMoveBalancesByTheirKind)
{
    struct Case {
        const char* name;
        CashTransaction t;
        double a;
        double b;
    };
    // The cases run in order on the same two accounts, so a and b are running balances, not the
    // effect of one case. A goes 1000, 1200, 1200, 900, 900, 910 and B goes 500, 500, 450, 750,
    // 750, 750. Inserting or reordering a case shifts the numbers of those after it.
    const std::vector<Case> cases {
        { "deposit to A", transaction(deposit, 200, {}, aId), 1200, 500 },
        { "withdrawal from B", transaction(withdrawal, 50, bId, {}), 1200, 450 },
        { "transfer A to B", transaction(transfer, 300, aId, bId), 900, 750 },
        { "deposit to nowhere", transaction(deposit, 70, {}, {}), 900, 750 },
        // A deposit moves only its destination, whatever else it names.
        { "deposit naming a source", transaction(deposit, 10, bId, aId), 910, 750 },
    };
    qint64 stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = await(cash->addTransaction(c.t));
        ++stored;
        EXPECT_EQ(balance(aId), c.a);
        EXPECT_EQ(balance(bId), c.b);
        // A deposit that names no account is still stored and queued, although no balance moves.
        EXPECT_EQ(count(QStringLiteral("cash_transactions")), stored);
        const SyncQueueTableData e = entries().back();
        EXPECT_EQ(e.entityType, outbox::entity::cashTransaction);
        EXPECT_EQ(e.entityId, id);
        EXPECT_EQ(e.operation, outbox::op::create);
        EXPECT_EQ(e.localVersion, 1);
    }
}

TEST_F(CashRepositoryTest, RefusedWritesLeaveNothingBehind)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // B is dropped before the queue is counted, so whatever that leaves in the queue belongs to
    // the baseline and not to a refused write.
    dropAccount(bId);
    const qint64 queued = count(QStringLiteral("sync_queue"));
    // Both repositories share the database with cash and differ in the business id: one has
    // another business, the other has none.
    SyncCashRepository other(kKiosk, db(), *policy, time.clock());
    SyncCashRepository none(QString(), db(), *policy, time.clock());
    DailyReconciliation::Fields r;
    r.accountId = aId;
    r.date = QStringLiteral("2026-03-07");
    // The account and day are valid, so the infinite closing balance is what gets this
    // reconciliation refused.
    r.closingBalance = inf;

    struct Case {
        const char* name;
        // Wrapping the write in a function starts it inside EXPECT_THROW rather than while the
        // table is built. A coroutine lambda reads its captures through the lambda object, which
        // the cases vector keeps alive until the await is over.
        std::function<QCoro::Task<void>()> write;
    };
    const std::vector<Case> cases {
        { "amount nan",
            [&]() -> QCoro::Task<void> {
                co_await cash->addTransaction(transaction(deposit, nan, {}, aId));
            } },
        { "amount inf",
            [&]() -> QCoro::Task<void> {
                co_await cash->addTransaction(transaction(withdrawal, inf, aId, {}));
            } },
        { "account never stored",
            [&]() -> QCoro::Task<void> {
                co_await cash->addTransaction(transaction(deposit, 5, {}, "ghost"));
            } },
        { "account deleted",
            [&]() -> QCoro::Task<void> {
                // The source A is live and only the destination is gone. The whole transfer is
                // refused, so the 5 must not leave A either.
                co_await cash->addTransaction(transaction(transfer, 5, aId, bId));
            } },
        { "account of another business",
            [&]() -> QCoro::Task<void> {
                co_await other.addTransaction(transaction(deposit, 5, {}, aId));
            } },
        { "no business",
            [&]() -> QCoro::Task<void> { co_await none.saveAccount(account({}, "Till", 1)); } },
        { "opening balance nan",
            [&]() -> QCoro::Task<void> { co_await cash->saveAccount(account({}, "Till", nan)); } },
        { "activation balance inf",
            [&]() -> QCoro::Task<void> {
                co_await cash->activateMethodAccount(account("pm_cash", "Cash", inf));
            } },
        { "reconciliation not finite",
            [&]() -> QCoro::Task<void> {
                co_await cash->saveReconciliation(DailyReconciliation(r));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(await(c.write()), CashWriteRefused);
        EXPECT_EQ(balance(aId), 1000);
        EXPECT_EQ(count(QStringLiteral("cash_transactions")), 0);
        EXPECT_EQ(count(QStringLiteral("daily_reconciliations")), 0);
        // The dropped B still counts: deletion marks the row and leaves it in the table.
        EXPECT_EQ(count(QStringLiteral("cash_accounts")), 2);
        EXPECT_EQ(count(QStringLiteral("sync_queue")), queued);
    }
}

TEST_F(CashRepositoryTest, RetriedTransactionWithItsIdWritesOnce)
{
    // The caller supplies the id, which is how the second call is recognised as a retry. Applied
    // twice, the transfer would leave 400 and 1100 instead of 700 and 800.
    const CashTransaction t = transaction(transfer, 300, aId, bId, QStringLiteral("t-1"));
    EXPECT_EQ(await(cash->addTransaction(t)), QStringLiteral("t-1"));
    EXPECT_EQ(await(cash->addTransaction(t)), QStringLiteral("t-1"));
    EXPECT_EQ(balance(aId), 700);
    EXPECT_EQ(balance(bId), 800);
    EXPECT_EQ(count(QStringLiteral("cash_transactions")), 1);
    // Two creates from the set-up and one for the transfer: the changed balances queue no account
    // entries of their own.
    EXPECT_EQ(count(QStringLiteral("sync_queue")), 3);
}

TEST_F(CashRepositoryTest, ActivationOfALiveMethodChangesNothing)
{
    // Activation returns true when it wrote an account and false when a live one with that id
    // already exists.
    EXPECT_TRUE(await(cash->activateMethodAccount(account("pm_cash", "Cash", 800))));
    await(cash->addTransaction(transaction(deposit, 200, {}, "pm_cash")));
    const qint64 queued = count(QStringLiteral("sync_queue"));
    EXPECT_FALSE(await(cash->activateMethodAccount(account("pm_cash", "Cash", 5))));
    // 800 + 200 from the deposit. The 5 offered by the second activation is dropped.
    EXPECT_EQ(balance("pm_cash"), 1000);
    EXPECT_EQ(count(QStringLiteral("sync_queue")), queued);
}

TEST_F(CashRepositoryTest, ActivationRevivesADeletedMethodWithTheCountedMoney)
{
    await(cash->activateMethodAccount(account("pm_mpesa", "M-Pesa", 800)));
    dropAccount("pm_mpesa");
    EXPECT_FALSE(await(cash->getAccountById("pm_mpesa")));
    // The deleted row is reused. Its balance becomes the 120 counted now, with nothing carried
    // over from the earlier 800.
    EXPECT_TRUE(await(cash->activateMethodAccount(account("pm_mpesa", "M-Pesa", 120))));
    const auto row = accountRow("pm_mpesa");
    EXPECT_EQ(row->isDeleted, 0);
    EXPECT_EQ(row->balance, 120);
    // The version continues from the old row, 1 to 2, while the operation is a create again.
    // Starting over at 1 would give two creates of the same account the same version.
    EXPECT_EQ(row->localVersion, 2);
    EXPECT_EQ(row->syncStatus, outbox::rowStatus::pendingCreate);
    const SyncQueueTableData e = entries().back();
    EXPECT_EQ(e.operation, outbox::op::create);
    EXPECT_EQ(e.localVersion, 2);
}

TEST_F(CashRepositoryTest, DeleteTakesOnlyAnEmptyAccountAndHidesIt)
{
    // The watch is opened before any write, so the same recording shows the list with and without
    // the deleted account.
    auto watched = record(cash->watchAccounts());
    ASSERT_EQ(watched.last().size(), 2u);
    // Refused on the stored balance, whatever the caller saw; nothing written.
    const qint64 queued = count(QStringLiteral("sync_queue"));
    // A try block is used because the exception's stored balance is checked as well; ADD_FAILURE
    // covers the path where nothing is thrown.
    try {
        await(cash->deleteAccount(aId));
        ADD_FAILURE() << "deleted an account holding money";
    } catch (const CashAccountNotEmpty& e) {
        EXPECT_EQ(e.storedBalance(), 1000);
    }
    try {
        await(cash->deleteAccount(QStringLiteral("no-such-account")));
        ADD_FAILURE() << "deleted a missing account";
    } catch (const CashAccountNotEmpty& e) {
        // No stored balance means that no live account was found, which tells this refusal apart
        // from one over remaining money.
        EXPECT_FALSE(e.storedBalance());
    }
    EXPECT_EQ(count(QStringLiteral("sync_queue")), queued);
    EXPECT_EQ(accountRow(aId)->isDeleted, 0);

    // Withdrawing the full 1000 brings the stored balance to exactly 0, the state in which
    // deletion is accepted.
    await(cash->addTransaction(transaction(CashTransactionType::withdrawal, 1000, aId, {})));
    await(cash->deleteAccount(aId));
    settle();
    ASSERT_EQ(watched.last().size(), 1u);
    EXPECT_EQ(watched.last().front().id(), bId);
    EXPECT_FALSE(await(cash->getAccountById(aId)));
    const auto row = accountRow(aId);
    EXPECT_EQ(row->balance, 0);
    EXPECT_EQ(row->syncStatus, outbox::rowStatus::pendingDelete);
    const SyncQueueTableData e = entries().back();
    EXPECT_EQ(e.operation, outbox::op::remove);
    // A delete entry carries version 0 and a payload with nothing but the business id, unlike the
    // create and update entries, which carry the row's version.
    EXPECT_EQ(e.localVersion, 0);
    EXPECT_EQ(payloadOf(e), (QVariantMap { { "businessId", kShop } }));
    EXPECT_THROW(await(cash->deleteAccount(aId)), CashAccountNotEmpty) << "already gone";
}

TEST_F(CashRepositoryTest, OneReconciliationPerAccountAndDay)
{
    DailyReconciliation::Fields f;
    f.accountId = aId;
    f.date = QStringLiteral("2026-03-07");
    f.closingBalance = 1000;
    // Account and day together identify a reconciliation. The second save, also without an id,
    // finds the first one and returns its id.
    const QString first = await(cash->saveReconciliation(DailyReconciliation(f)));
    f.notes = QStringLiteral("counted twice");
    f.date = QStringLiteral("2026-03-07");
    const QString second = await(cash->saveReconciliation(DailyReconciliation(f)));
    EXPECT_EQ(first, second);
    EXPECT_EQ(count(QStringLiteral("daily_reconciliations")), 1);
    const auto queue = entries();
    // The last two entries are the create and the update of the reconciliation, with nothing
    // between or after them: setting lastReconciled on the account queues no entry.
    EXPECT_EQ(queue[queue.size() - 2].operation, outbox::op::create);
    EXPECT_EQ(queue.back().operation, outbox::op::update);
    EXPECT_EQ(payloadOf(queue.back()).value("businessId").toString(), kShop);
    EXPECT_EQ(accountRow(aId)->lastReconciled, QStringLiteral("2026-03-07"));
    // An earlier day also becomes the last reconciled one.
    f.date = QStringLiteral("2026-03-01");
    await(cash->saveReconciliation(DailyReconciliation(f)));
    EXPECT_EQ(accountRow(aId)->lastReconciled, QStringLiteral("2026-03-01"));
}

TEST_F(CashRepositoryTest, WritesAreRefusedAfterTwoDaysOffline)
{
    // The limit counts from markOffline, not from the start of the test. 47 hours after it a write
    // passes, although 94 hours have gone by on the clock; one hour more makes exactly 48, and
    // that is already refused.
    time.advance(47 * kHourMicros);
    await(policy->markOffline());
    time.advance(47 * kHourMicros);
    await(cash->addTransaction(transaction(deposit, 5, {}, aId)));
    EXPECT_EQ(balance(aId), 1005);
    time.advance(kHourMicros);
    const qint64 queued = count(QStringLiteral("sync_queue"));
    EXPECT_THROW(
        await(cash->addTransaction(transaction(deposit, 5, {}, aId))), OfflineRestrictionException);
    EXPECT_EQ(balance(aId), 1005);
    EXPECT_EQ(count(QStringLiteral("sync_queue")), queued);
}

TEST_F(CashRepositoryTest, MappersRoundTripRows)
{
    CashAccount::Fields f;
    f.name = QStringLiteral("Bank");
    // The number is set here, though to a null string, so the optional holds a value. The accounts
    // read back below must hold none.
    f.accountNumber = QString();
    const CashAccountsTableCompanion c
        = CashAccountMapper::toCompanion(CashAccount(f), kShop, 1, 1, std::nullopt, "synced");
    EXPECT_FALSE(c.id.value().isEmpty());
    EXPECT_EQ(c.accountNumber.value(), QString());
    await(cash->saveAccount(account({}, "Plain", 3)));
    // The list is copied out, because the recorder is a temporary that is gone after this line.
    const auto rows = record(cash->watchAccounts()).last();
    for (const CashAccount& a : rows)
        EXPECT_FALSE(a.accountNumber().has_value()) << a.name().toStdString();
    DailyReconciliationsTableData row;
    // Just the value 1 reads as reconciled; 2 does not, so the mapper must not test for non-zero.
    for (const qint64 flag : { 0, 1, 2 }) {
        row.isReconciled = flag;
        EXPECT_EQ(ReconciliationMapper::fromRow(row).isReconciled(), flag == 1);
    }
}

// ---- Money moves of other features.

class MoneyMoveTest : public CashRepositoryTest { };

TEST_F(MoneyMoveTest, NothingToRecordWritesNothing)
{
    const qint64 queued = count(QStringLiteral("sync_queue"));
    // Zero, negative and NaN amounts and a missing account id are answered with false before
    // anything is stored, so a caller needs no check of its own.
    for (const MoneyMove& m :
        { MoneyMove { .accountId = aId, .amount = 0 }, MoneyMove { .accountId = aId, .amount = -5 },
            MoneyMove { .accountId = aId, .amount = std::numeric_limits<double>::quiet_NaN() },
            MoneyMove { .accountId = {}, .amount = 5 } }) {
        EXPECT_FALSE(await(moveMoneyForAccount(*cash, m)));
    }
    EXPECT_EQ(count(QStringLiteral("sync_queue")), queued);
    EXPECT_EQ(balance(aId), 1000);
}

TEST_F(MoneyMoveTest, DepositRecordsTheDayAndRaisesTheBalance)
{
    // Opening with 0 makes the final balance of 1200 equal to the deposit alone.
    await(cash->activateMethodAccount(account("pm_cash", "Cash", 0)));
    const MoneyMove move { .accountId = "pm_cash",
        .createdBy = "u1",
        .description = "Sale",
        .isDeposit = true,
        .amount = 1200,
        .date = QDate(2026, 3, 7) };
    EXPECT_TRUE(await(moveMoneyForAccount(*cash, move)));
    const auto list = record(cash->watchTransactions()).last();
    ASSERT_EQ(list.size(), 1u);
    const CashTransaction& t = list.front();
    EXPECT_EQ(t.type(), deposit);
    EXPECT_EQ(t.toAccountId(), QStringLiteral("pm_cash"));
    EXPECT_EQ(t.fromAccountId(), QString());
    EXPECT_EQ(t.date(), QStringLiteral("2026-03-07"));
    EXPECT_EQ(t.activityCategory(), QStringLiteral("operating"));
    EXPECT_EQ(t.createdBy(), QStringLiteral("u1"));
    EXPECT_EQ(balance("pm_cash"), 1200);
}

TEST_F(MoneyMoveTest, FailuresAreReportedNotThrown)
{
    // pm_bank was never activated here. The refusal that the repository throws for an unknown
    // account arrives as false, and so does the offline restriction below.
    EXPECT_FALSE(await(moveMoneyForAccount(*cash, { .accountId = "pm_bank", .amount = 5 })));
    goOfflineTooLong();
    EXPECT_FALSE(await(moveMoneyForAccount(*cash, { .accountId = aId, .amount = 5 })));
    EXPECT_EQ(balance(aId), 1000);
    EXPECT_EQ(count(QStringLiteral("cash_transactions")), 0);
}

TEST_F(MoneyMoveTest, StepFailsTheCallersWholeWrite)
{
    OfflineFirstWriter writer(db(), *policy, time.clock());
    const CashFlowDao* dao = &db().cashFlowDao();
    const QString a = aId;
    // The returned lambda copies the account id, the dao pointer and A's id, so it does not depend
    // on the parameter once this call has returned.
    auto write = [dao, a](const QString& account) {
        return [dao, a, account](OutboxWriteScope& scope) {
            // No direction is given, and the default is a deposit: A goes from 1000 to 1010.
            moveMoneyForAccountStep(scope, *dao, kShop, { .accountId = a, .amount = 10 });
            moveMoneyForAccountStep(scope, *dao, kShop, { .accountId = account, .amount = 10 });
        };
    };
    // The first step succeeds and the second throws on the unknown account. Both run in one write,
    // so the 10 already added to A is rolled back with it.
    EXPECT_THROW(await(writer.write(write(QStringLiteral("ghost")))), CashWriteRefused);
    EXPECT_EQ(balance(aId), 1000);
    EXPECT_EQ(count(QStringLiteral("cash_transactions")), 0);
    await(writer.write(write(bId)));
    EXPECT_EQ(balance(aId), 1010);
    EXPECT_EQ(balance(bId), 510);
}

TEST(PaymentAccountMessages, ActivationMessageNamesTheMethod)
{
    // A known method id is turned into its display name; other text, such as Petty box, goes into
    // the message unchanged.
    EXPECT_EQ(activationRequiredMessage(QStringLiteral("mpesa")),
        QStringLiteral("Activate M-Pesa in Cash Flow first — enter the money currently in it."));
    EXPECT_EQ(activationRequiredMessage(QStringLiteral("Petty box")),
        QStringLiteral("Activate Petty box in Cash Flow first — enter the money currently in it."));
    EXPECT_EQ(cashDateText(QDate(2026, 1, 5)), QStringLiteral("2026-01-05"));
    // The language is shared by the whole process and is set back at the end, or later tests would
    // get Swahili texts. The check between uses EXPECT, which does not leave the test on a
    // mismatch, so the reset still runs.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(activationRequiredMessage(QStringLiteral("bank_transfer")),
        QStringLiteral("Washa Benki katika Mtiririko wa Fedha kwanza — weka pesa iliyopo sasa."));
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
}

TEST(PaymentAccountMessages, RecordDates)
{
    // A time after the day is ignored. A day that does not exist, a month without its leading
    // zero, another field order and empty text give no date rather than a guess.
    const struct {
        const char* text;
        std::optional<QDate> day;
    } cases[] = {
        { "2026-03-31", QDate(2026, 3, 31) },
        { "2026-03-01T08:00:00", QDate(2026, 3, 1) },
        { "2026-02-30", std::nullopt },
        { "2026-3-07", std::nullopt },
        { "07/03/2026", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseRecordDate(QLatin1String(c.text)), c.day);
    }
}

} // namespace

// A member's own operations pushed to the stand-in as the program sends them: what their role
// allows reaches the cloud, what it does not is refused there and stays queued.

#include "sync_seed.h"

#include "core/database/daos/sync_queue_dao.h"
#include "core/session/team_member.h"
#include "core/session/team_role.h"
#include "features/sales/data/sale_recorder.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_field_value.h"

namespace kivora::testing {
namespace {

using namespace seed;

class SyncMemberRightsTest : public SyncEngineTest {
protected:
    // A member of the business under `role`, on a device of their own that has pulled.
    Device& addMember(const char* email, const char* memberId, TeamRole role)
    {
        devices_.push_back(std::make_unique<Device>(server().baseUrl(),
            dir_.filePath(QLatin1String(memberId) + QStringLiteral(".sqlite")),
            QLatin1String(email)));
        Device& d = *devices_.back();
        putCloudDoc(QStringLiteral("staff/") + d.uid(),
            { { "workerUid", d.uid() }, { "memberId", QLatin1String(memberId) },
                { "status", QStringLiteral("active") } });
        setRole(d, memberId, role);
        return d;
    }

    // The member's record under `role`, and their engine started again with its scope.
    void setRole(Device& d, const char* memberId, TeamRole role)
    {
        TeamMember::Fields f;
        f.id = QLatin1String(memberId);
        f.name = QStringLiteral("Member");
        f.phone = QStringLiteral("+255700000009");
        f.role = role;
        f.status = QStringLiteral("active");
        f.userId = d.uid();
        f.invitedBy = device().uid();
        f.invitedAt = QDateTime::currentDateTimeUtc();
        const TeamMember member(f);
        QVariantMap record = member.toFirestore().toVariantMap();
        record.insert(QStringLiteral("workerUid"), d.uid());
        putCloudDoc(QStringLiteral("staff/") + QLatin1String(memberId), record);
        SyncServiceConfig config;
        config.tenantOwnerUid = device().uid();
        config.pullScope = SyncPullScope::forMember(member);
        config.ownUid = d.uid();
        config.signedInUid = d.uid();
        d.startEngine(business(), config);
    }

    static qint64 count(Device& d, const QString& table)
    {
        return d.run([table](Connection& c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM \"") + table + '"').toInt();
        });
    }

    void SetUp() override
    {
        SyncEngineTest::SetUp();
        Device& owner = device();
        saveItem(owner, item(QStringLiteral("p1"), QStringLiteral("Sugar"), 10, 1000), business());
        saveCustomer(owner, customer(QStringLiteral("c1"), QStringLiteral("Asha")), business());
        saveAccount(owner, account(QStringLiteral("pm_cash"), 0), business());
        owner.startEngine(business());
        ASSERT_TRUE(queueRows(owner).empty());
    }

    static QStringList pending(Device& d)
    {
        QStringList out;
        for (const QueueRow& r : queueRows(d))
            out << r.entityType + QLatin1Char('/') + r.operation;
        return out;
    }
};

TEST_F(SyncMemberRightsTest, ACashiersSaleReachesTheCloudAndTheirPriceChangeDoesNot)
{
    Device& cashier = addMember("cashier@example.com", "m1", TeamRole::cashier);
    SaleDraft draft;
    draft.lines = { SaleLine { .productId = QStringLiteral("p1"), .name = QStringLiteral("Sugar"),
        .quantity = 2, .priceText = QStringLiteral("1000"), .stock = 10 } };
    draft.customer = SaleCustomer { .id = QStringLiteral("c1"), .name = QStringLiteral("Asha"),
        .phone = QStringLiteral("+255700000001") };
    draft.payStatus = SalePayStatus::partial;
    draft.amountPaidText = QStringLiteral("500");
    draft.payAccount = SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") };
    SaleRecordContext context;
    context.database = &cashier.db();
    context.policy = &cashier.policy();
    context.businessId = business();
    context.uid = cashier.uid();
    context.permissions = PermissionService::forMember(
        TeamRoles::defaultPermissionsFor(TeamRole::cashier), DataScope::all);
    context.clock = cashier.time().clock();
    SaleRecorder recorder;
    const SaleOutcome out = test::waitForTask(recorder.record(draft, context));
    ASSERT_EQ(out.kind, SaleOutcome::Kind::Recorded) << out.message.toStdString();
    cashier.sync();

    EXPECT_TRUE(pending(cashier).isEmpty()) << pending(cashier).join(' ').toStdString();
    EXPECT_EQ(cloudDoc(QStringLiteral("inventory_items/p1")).value("currentStock").toDouble(), 8.0);
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c1")).value("balance").toDouble(), 1500.0);
    EXPECT_TRUE(cloudHas(QStringLiteral("sales_invoices/") + out.invoiceId));

    // The sheet never offers it; sent anyway, the server refuses it and nothing changes.
    updatePrices(cashier, QStringLiteral("p1"), 1, 1);
    cashier.sync();
    EXPECT_EQ(pending(cashier), QStringList { QStringLiteral("inventory_item/price_update") });
    EXPECT_EQ(cloudDoc(QStringLiteral("inventory_items/p1")).value("unitPrice").toDouble(), 1000.0);
}

TEST_F(SyncMemberRightsTest, AStockClerksDeliveryReachesTheCloudAndTheirCustomerDeletionDoesNot)
{
    Device& clerk = addMember("clerk@example.com", "m2", TeamRole::stockClerk);
    // A delivery: the stock in and the new average cost, as a restock writes them.
    adjustStock(clerk, QStringLiteral("p1"), 5);
    updatePrices(clerk, QStringLiteral("p1"), 600, 1200);
    clerk.sync();
    EXPECT_TRUE(pending(clerk).isEmpty()) << pending(clerk).join(' ').toStdString();
    const QVariantMap item = cloudDoc(QStringLiteral("inventory_items/p1"));
    EXPECT_EQ(item.value("currentStock").toDouble(), 15.0);
    EXPECT_EQ(item.value("unitPrice").toDouble(), 1200.0);

    clerk.write([](OutboxWriteScope& s) {
        s.enqueue(e::customer, QStringLiteral("c1"), op::remove, outbox::emptyPayload, 0);
    });
    clerk.sync();
    EXPECT_EQ(pending(clerk), QStringList { QStringLiteral("customer/delete") });
    EXPECT_TRUE(cloudHas(QStringLiteral("customers/c1")));
}

TEST_F(SyncMemberRightsTest, ACashiersActivatedAccountReachesTheCloudAndAStockClerksCashEntryDoesNot)
{
    Device& cashier = addMember("cashier@example.com", "m1", TeamRole::cashier);
    // A payment method's account activated from the sale sheet, with its opening balance.
    saveAccount(cashier, account(QStringLiteral("pm_mpesa"), 2000), business());
    cashier.sync();
    EXPECT_TRUE(pending(cashier).isEmpty()) << pending(cashier).join(' ').toStdString();
    EXPECT_EQ(cloudDoc(QStringLiteral("cash_accounts/pm_mpesa")).value("balance").toDouble(), 2000.0);

    // Removed by the owner meanwhile; activated again on the till that had not heard of it.
    putCloudDoc(QStringLiteral("cash_accounts/pm_mpesa"), { { "isDeleted", true }, { "balance", 0 } });
    saveAccount(cashier, account(QStringLiteral("pm_mpesa"), 500), business());
    cashier.sync();
    EXPECT_TRUE(pending(cashier).isEmpty()) << pending(cashier).join(' ').toStdString();
    const QVariantMap live = cloudDoc(QStringLiteral("cash_accounts/pm_mpesa"));
    EXPECT_FALSE(live.value("isDeleted").toBool());
    EXPECT_EQ(live.value("balance").toDouble(), 500.0);

    // A stock clerk's role moves no money: sent anyway, the entry is refused and stays queued.
    Device& clerk = addMember("clerk@example.com", "m2", TeamRole::stockClerk);
    addTransaction(clerk,
        transaction(QStringLiteral("t1"), CashTransactionType::deposit, 100, QString(),
            QStringLiteral("pm_cash")),
        business());
    clerk.sync();
    EXPECT_EQ(pending(clerk), QStringList { QStringLiteral("cash_transaction/create") });
    EXPECT_FALSE(cloudHas(QStringLiteral("cash_transactions/t1")));
    EXPECT_EQ(cloudDoc(QStringLiteral("cash_accounts/pm_cash")).value("balance").toDouble(), 0.0);
}

// A record whose create the cloud refuses: its edits go on their own (and are refused on their
// own), nothing waits for ever, and the sync page's way out lets the record through.
class ARefusedRecord : public SyncMemberRightsTest {
protected:
    // The clerk's expense saved, then edited twice: three full saves the clerk's role may not
    // write.
    Device& refusedExpense()
    {
        Device& clerk = addMember("clerk@example.com", "m2", TeamRole::stockClerk);
        saveExpense(clerk, expense(QStringLiteral("x1"), 100), business());
        for (const int amount : { 200, 300 }) {
            Expense::Fields f = expense(QStringLiteral("x1"), amount).fields();
            f.createdBy = clerk.uid();
            const Expense x(f);
            const qint64 version = amount / 100;
            clerk.write([&](OutboxWriteScope& s) {
                clerk.db().expenseDao().upsert(s.connection(),
                    ExpenseMapper::toCompanion(x, business(), s.now(), version, std::nullopt,
                        outbox::rowStatus::pendingUpdate, s.now()));
                s.enqueue(e::expense, x.id(), op::update, jsonText(x.toFirestore()), version);
            });
        }
        // Another record of the clerk's goes meanwhile.
        adjustStock(clerk, QStringLiteral("p1"), 1);
        clerk.sync();
        const auto rows = queueRows(clerk);
        EXPECT_EQ(rows.size(), 3u);
        for (const QueueRow& r : rows) {
            EXPECT_EQ(r.entityId, QStringLiteral("x1"));
            EXPECT_EQ(r.status, QStringLiteral("failed")) << r.operation.toStdString();
            EXPECT_TRUE(r.errorMessage.startsWith(QStringLiteral("permission-denied")))
                << r.errorMessage.toStdString();
        }
        EXPECT_EQ(cloudDoc(QStringLiteral("inventory_items/p1")).value("currentStock").toDouble(), 11.0);
        EXPECT_FALSE(cloudHas(QStringLiteral("expenses/x1")));
        EXPECT_EQ(expenseStatus(clerk), QStringLiteral("failed"));
        return clerk;
    }

    // The rule lifted: the member's role now keeps expenses, and their device pulls as that
    // role reads (a stock clerk's device drops expenses it may no longer read).
    void promote(Device& d) { setRole(d, "m2", TeamRole::manager); }

    static QString expenseStatus(Device& d)
    {
        return d.run([](Connection& c) {
            return c.scalar(QStringLiteral("SELECT sync_status FROM expenses WHERE id = 'x1'")).toText();
        });
    }
};

TEST_F(ARefusedRecord, GoesThroughInWriteOrderOnRetryOnceItsRuleIsLifted)
{
    Device& clerk = refusedExpense();
    SyncQueueDao* dao = &clerk.db().syncQueueDao();
    // Retried before the rule is lifted: refused again, on its own reason.
    EXPECT_EQ(clerk.run([dao](Connection& c) { return dao->retryAllFailed(c); }), 3);
    clerk.sync();
    EXPECT_EQ(queueRows(clerk).size(), 3u);
    promote(clerk);
    EXPECT_EQ(clerk.run([dao](Connection& c) { return dao->retryAllFailed(c); }), 3);
    clerk.sync();
    EXPECT_TRUE(queueRows(clerk).empty());
    // The last edit is what the cloud holds: the three went in the order they were written.
    EXPECT_EQ(cloudDoc(QStringLiteral("expenses/x1")).value("amount").toString(), QStringLiteral("300"));
    EXPECT_EQ(expenseStatus(clerk), QStringLiteral("synced"));
}

TEST_F(ARefusedRecord, DiscardSendsItsPresentStateOnce)
{
    Device& clerk = refusedExpense();
    SyncQueueDao* dao = &clerk.db().syncQueueDao();
    const std::vector<QueueRow> failed = queueRows(clerk);
    ASSERT_EQ(failed.size(), 3u);
    // The create and then an edit discarded: one update with the latest save is queued, once.
    for (const qint64 id : { failed[0].id, failed[1].id }) {
        EXPECT_TRUE(clerk.run([dao, id](Connection& c) { return dao->discardFailed(c, id); }));
    }
    auto rows = queueRows(clerk);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, QStringLiteral("failed"));
    EXPECT_EQ(rows[1].status, QStringLiteral("pending"));
    EXPECT_EQ(rows[1].operation, op::update);
    EXPECT_EQ(expenseStatus(clerk), QStringLiteral("pending_update"));

    promote(clerk);
    clerk.sync();
    EXPECT_EQ(cloudDoc(QStringLiteral("expenses/x1")).value("amount").toString(), QStringLiteral("300"));
    // The save that reached the cloud carried the whole record: the refused one before it is
    // done with.
    EXPECT_TRUE(queueRows(clerk).empty());
    EXPECT_EQ(expenseStatus(clerk), QStringLiteral("synced"));
}

TEST_F(SyncMemberRightsTest, ACashiersDeviceHoldsNoneOfWhatTheRoleHidesAndLosesWhatARightTakenAwayOpened)
{
    Device& owner = device();
    CashAccount::Fields bank;
    bank.id = QStringLiteral("pm_bank");
    bank.name = QStringLiteral("CRDB");
    bank.type = QStringLiteral("Bank");
    bank.balance = 0;
    bank.accountNumber = QStringLiteral("0150123456789");
    saveAccount(owner, CashAccount(bank), business());
    addTransaction(owner,
        transaction(QStringLiteral("t1"), CashTransactionType::deposit, 900000, QString(),
            QStringLiteral("pm_bank")),
        business());
    owner.sync();
    ASSERT_TRUE(queueRows(owner).empty());
    const QVariant now = CloudFieldValue::serverTimestamp();
    for (const auto& [id, type] : { std::pair { "d1", "receivable" }, std::pair { "d2", "payable" } }) {
        putCloudDoc(QStringLiteral("debts/") + QLatin1String(id),
            { { "partyId", QStringLiteral("c1") }, { "partyName", QStringLiteral("Asha") },
                { "type", QLatin1String(type) }, { "originalAmount", 7000 },
                { "amountRemaining", 7000 }, { "status", QStringLiteral("pending") },
                { "updatedAt", now } });
    }
    const QStringList hidden { QStringLiteral("cash_transactions"), QStringLiteral("debts"),
        QStringLiteral("expenses") };

    // With the rights of an accountant the device holds them all.
    Device& member = addMember("member@example.com", "m1", TeamRole::accountant);
    // An expense of their own, pushed while they still held the right.
    saveExpense(member, expense(QStringLiteral("x1"), 5000), business());
    member.sync();
    ASSERT_TRUE(pending(member).isEmpty()) << pending(member).join(' ').toStdString();
    for (const QString& table : hidden)
        EXPECT_GT(count(member, table), 0) << table.toStdString();
    const auto bankRow = [&member] {
        return member.run([](Connection& c) {
            QStringList row;
            c.query(QStringLiteral("SELECT name, type, CAST(balance AS INTEGER), "
                                   "ifnull(account_number, '') FROM cash_accounts WHERE id = 'pm_bank'"),
                {}, [&](const Row& r) {
                    row << r.value(0).toText() << r.value(1).toText()
                        << QString::number(r.value(2).toInt()) << r.value(3).toText();
                });
            return row.join(u'|');
        });
    };
    EXPECT_EQ(bankRow(), QStringLiteral("CRDB|Bank|900000|0150123456789"));

    // Made a cashier: what the role does not read goes on the next pull; the accounts stay for
    // the sale's payment chips, without their numbers and balances.
    setRole(member, "m1", TeamRole::cashier);
    for (const QString& table : hidden + QStringList { QStringLiteral("daily_reconciliations"),
             QStringLiteral("debt_payments") })
        EXPECT_EQ(count(member, table), 0) << table.toStdString();
    EXPECT_EQ(bankRow(), QStringLiteral("CRDB|Bank|0|"));

    // The stand-in refuses those reads to the cashier, and still gives the accounts.
    const auto refused = [](auto task) {
        try {
            test::waitForTask(std::move(task));
        } catch (const CloudException& e) {
            return e.code() == QLatin1String("permission-denied");
        }
        return false;
    };
    const QString root = QStringLiteral("businesses/") + business() + u'/';
    for (const QString& kind : hidden + QStringList { QStringLiteral("daily_reconciliations") }) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_TRUE(refused(member.cloud().collection(root + kind).get()));
    }
    EXPECT_TRUE(refused(member.cloud().doc(root + QStringLiteral("debts/d2")).get()));
    EXPECT_FALSE(refused(member.cloud().collection(root + QStringLiteral("cash_accounts")).get()));
}

} // namespace
} // namespace kivora::testing

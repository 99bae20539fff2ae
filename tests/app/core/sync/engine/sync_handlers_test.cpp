// Each kind's push against the stand-in: what reaches the cloud, once, and what the row keeps.

#include "sync_seed.h"

#include "core/platform/cloud_timestamp.h"

namespace kivora::testing {
namespace {

using namespace seed;

// Adds readers for the local rows, so that a test can compare what the device keeps with what
// cloudDoc shows on the server. The readers return nothing when the row is missing, and most tests
// use the result directly because they have just saved that row.
class SyncHandlersTest : public SyncEngineTest {
protected:
    std::optional<CustomersTableData> customerRow(Device& d, const QString& id)
    {
        AppDatabase* db = &d.db();
        return d.run([db, id](Connection& c) { return db->customerDao().getById(c, id); });
    }
    std::optional<InventoryTableData> itemRow(Device& d, const QString& id)
    {
        AppDatabase* db = &d.db();
        return d.run([db, id](Connection& c) { return db->inventoryDao().getById(c, id); });
    }
    std::optional<CashAccountsTableData> accountRow(Device& d, const QString& id)
    {
        AppDatabase* db = &d.db();
        // Accounts are looked up by business and id together, unlike the customers and items
        // above.
        const QString b = business();
        return d.run(
            [db, b, id](Connection& c) { return db->cashFlowDao().getAccountById(c, b, id); });
    }
    // A time in the form a cloud document holds it, for tests that date another device's change
    // themselves.
    static QVariant at(qint64 ms) { return CloudTimestamp::fromMillis(ms).toVariant(); }
};

// Balance changes travel as differences, so three of them must add up in the cloud whatever the
// figure there was. The time of the document serves as the witness for the zero change: had
// anything been written, updatedAt would have moved.
TEST_F(SyncHandlersTest, BalanceChangesAddUpInTheCloudAndAZeroChangeWritesNothing)
{
    Device& d = device();
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha")), business());
    d.startEngine(business());
    // Read after startEngine has settled, so the customer's own creation is already in the cloud
    // and cannot be mistaken for a later write.
    const QVariant before = cloudDoc(QStringLiteral("customers/c1")).value("updatedAt");

    adjustBalance(d, QStringLiteral("c1"), 0);
    d.sync();
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c1")).value("updatedAt"), before);

    // From a balance of 0 the sum is 1500 - 250.5 + 40 = 1289.5. Sending only the last change
    // would leave 40.
    for (double delta : { 1500.0, -250.5, 40.0 }) {
        adjustBalance(d, QStringLiteral("c1"), delta);
    }
    d.sync();
    const QVariantMap doc = cloudDoc(QStringLiteral("customers/c1"));
    EXPECT_DOUBLE_EQ(doc.value("balance").toDouble(), 1289.5);
    EXPECT_EQ(doc.value("name").toString(), QStringLiteral("Asha"));
    EXPECT_TRUE(queueRows(d).empty());
    const auto row = customerRow(d, QStringLiteral("c1"));
    EXPECT_EQ(row->syncStatus, QStringLiteral("synced"));
    // The row records the server's own time in milliseconds, not this device's clock, so the two
    // must match exactly.
    EXPECT_EQ(row->serverUpdatedAt,
        std::optional<qint64>(CloudTimestamp::fromVariant(doc.value("updatedAt"))->toMillis()));
}

// A push that ends must not mark a row as synced when the row was edited after the push began. The
// test holds the first push in flight, edits the row, lets that push land and cuts the network
// before the edit can follow.
TEST_F(SyncHandlersTest, ARowEditedWhileItsPushIsInFlightStaysPendingWithItsNewerVersion)
{
    Device& d = device();
    d.startEngine(business());
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha")), business());
    // The delay keeps the request open long enough to see the entry in processing and to save
    // again before the reply arrives.
    server().switches().setDelayMs(200);
    auto cycle = d.engine().syncNow();
    ASSERT_TRUE(test::spinUntil([&] {
        const auto rows = queueRows(d);
        return !rows.empty() && rows.front().status == QStringLiteral("processing");
    }));
    // This second save raises the local version from 1 to 2 while the push in flight still carries
    // the first name.
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha Juma")), business(),
        op::update);
    // The first push lands; the second is held back until the network returns.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto rows = queueRows(d);
        return rows.empty() || rows.front().status == QStringLiteral("completed");
    }));
    server().switches().setOffline(true);
    // The cycle has to end while the server is still offline; otherwise it could send the edit
    // too, and the half-way state checked below would be gone.
    test::waitForTask(std::move(cycle));
    server().switches().setDelayMs(0);

    const auto edited = customerRow(d, QStringLiteral("c1"));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->localVersion, 2);
    EXPECT_EQ(edited->syncStatus, outbox::rowStatus::pendingUpdate);
    EXPECT_TRUE(edited->serverUpdatedAt.has_value()) << "the push's own time is known";
    // The network returns before the next check because cloudDoc reads through the same server.
    // Nothing is pushed by that, since cycles run only when the test asks for one.
    server().switches().setOffline(false);
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c1")).value("name").toString(), "Asha");

    d.sync();
    EXPECT_TRUE(queueRows(d).empty());
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c1")).value("name").toString(), "Asha Juma");
    const auto synced = customerRow(d, QStringLiteral("c1"));
    EXPECT_EQ(synced->syncStatus, outbox::rowStatus::synced);
    EXPECT_EQ(synced->name, QStringLiteral("Asha Juma"));
}

// A push leaves a marker in the cloud beside its change, and a finished entry stays in the outbox
// as completed until its marker is known to be gone. The test breaks that clean-up in two ways,
// first with the request failing and then with only the reply lost, and expects a later pass to
// finish it both times.
TEST_F(SyncHandlersTest, MarkersGoWithTheirEntriesAndAFailedCleanUpIsFinishedLater)
{
    Device& d = device();
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha")), business());
    saveItem(d, item(QStringLiteral("i1"), QStringLiteral("Soap"), 10), business());
    SyncService& engine = d.startEngine(business());
    EXPECT_TRUE(queueRows(d).empty());
    EXPECT_EQ(cloudMarkers(d), 0u);

    const auto allCompleted = [&] {
        const auto left = queueRows(d);
        // Starts from whether there are entries at all, so an empty outbox does not pass as all
        // completed.
        bool all = !left.empty();
        for (const QueueRow& r : left) {
            all = all && r.status == QStringLiteral("completed");
        }
        return all;
    };
    adjustBalance(d, QStringLiteral("c1"), 100);
    adjustStock(d, QStringLiteral("i1"), -1);
    // The two pushes are the cycle's first requests, the clean-up its third.
    server().switches().failNthRequest(3);
    d.sync();
    // Switched off before the checks, whose own reads are requests to the same server.
    server().switches().failNthRequest(0);
    EXPECT_EQ(engine.state(), SyncState::idle) << "a failed clean-up fails no cycle";
    EXPECT_TRUE(allCompleted());
    EXPECT_EQ(cloudMarkers(d), 2u);
    // The clean-up carried out but its reply lost: the entries wait for a pass that knows.
    server().switches().dropReplyAfterCommit(1);
    d.sync();
    server().switches().dropReplyAfterCommit(0);
    EXPECT_TRUE(allCompleted());
    EXPECT_EQ(cloudMarkers(d), 0u);
    // This pass finds no markers left to delete and can let the entries go.
    d.sync();
    EXPECT_TRUE(queueRows(d).empty());
    EXPECT_EQ(cloudMarkers(d), 0u);
    // Three passes ran over these entries, yet each change counted once: 0 + 100 = 100 and 10 - 1
    // = 9.
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c1")).value("balance").toDouble(), 100.0);
    EXPECT_EQ(cloudDoc(QStringLiteral("inventory_items/i1")).value("currentStock").toDouble(), 9.0);
}

// A balance change is an update of an existing document. Were it able to create one, the cloud
// would get a customer with a balance and no name.
TEST_F(SyncHandlersTest, ABalanceChangeNeverCreatesACustomer)
{
    Device& d = device();
    // The row is inserted by plain SQL so that no create entry is queued. The balance change is
    // then the only thing the cloud hears about this customer.
    d.run([this](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO customers (id, business_id, name, phone, "
                                 "created_at, updated_at) VALUES ('lost', ?, 'Lost', '', 0, 0)"),
            { business() });
    });
    adjustBalance(d, QStringLiteral("lost"), 90);
    d.startEngine(business());
    EXPECT_FALSE(cloudHas(QStringLiteral("customers/lost")));
    // The cloud would refuse it every time: it fails with its reason, waiting for Retry or Discard.
    const QueueRow e = onlyEntry(d);
    EXPECT_EQ(e.status, QStringLiteral("failed"));
    // Only the start is compared, as the code may be followed by further text.
    EXPECT_TRUE(e.errorMessage.startsWith(QStringLiteral("not-found"))) << e.errorMessage.toStdString();
}

// Every counted change pushed while its reply is lost moves the count once.
TEST_F(SyncHandlersTest, ARepeatedPushAfterALostReplyAppliesNothingTwice)
{
    // The three changes cover a customer balance, an item's stock and an account moved by a
    // transaction. The records are created and synced first, so that the lost replies fall on
    // later work and not on their creation.
    Device& d = device();
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha")), business());
    saveItem(d, item(QStringLiteral("i1"), QStringLiteral("Sugar"), 10), business());
    saveAccount(d, account(QStringLiteral("till"), 0), business());
    d.startEngine(business());

    adjustBalance(d, QStringLiteral("c1"), 300);
    adjustStock(d, QStringLiteral("i1"), -4);
    addTransaction(d,
        transaction(QStringLiteral("t1"), QStringLiteral("deposit"), 5000, QString(),
            QStringLiteral("till")),
        business());
    for (int i = 0; i < 3; ++i) {
        // Each round sets the switch for one commit and runs two passes: the first can meet the
        // lost reply, the second sends again what is still queued. A push that had landed is
        // recognised by its marker and not applied again.
        server().switches().dropReplyAfterCommit(1);
        d.sync();
        // The lost reply ends the pass; nothing counts as an attempt.
        d.sync();
    }
    // One more pass after the loop finishes whatever the last round left, so the outbox can be
    // expected empty.
    d.sync();
    EXPECT_TRUE(queueRows(d).empty());
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("customers/c1")).value("balance").toDouble(), 300);
    // 10 - 4 = 6; applied twice it would be 2. The document carries the figure under two keys, and
    // both must move together.
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("inventory_items/i1")).value("currentStock").toDouble(), 6);
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("inventory_items/i1")).value("stock").toDouble(), 6);
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("cash_accounts/till")).value("balance").toDouble(), 5000);
    const auto item = itemRow(d, QStringLiteral("i1"));
    EXPECT_EQ(item->quantity, 6);
    // Once the change is confirmed the row no longer counts it as waiting, so a later pull has
    // nothing to add on top of the cloud's figure.
    EXPECT_EQ(item->quantityDelta, 0);
}

// A cloud copy newer than what the row recorded normally means a conflict. The exception is a copy
// that this device's own push made, when the reply that would have told it so was lost. The two
// halves of the test show one case each.
TEST_F(SyncHandlersTest, AnInvoiceChangedElsewhereStaysInConflictUnlessItsOwnPushChangedIt)
{
    Device& d = device();
    // A lost reply: the cloud copy is ours, though newer than anything the row recorded.
    saveInvoice(d, invoice(QStringLiteral("inv-ours"), 1000), business());
    server().switches().dropReplyAfterCommit(1);
    // The first cycle loses the reply to the invoice's commit, and the sync after it has to settle
    // the entry as done and not as a conflict.
    d.startEngine(business());
    d.sync();
    EXPECT_TRUE(queueRows(d).empty());

    // Another device changed the sale after this one last saw it.
    putCloudDoc(QStringLiteral("sales_invoices/inv-other"),
        { { "total", 900.0 }, { "updatedAt", at(QDateTime::currentMSecsSinceEpoch()) } });
    // This device never received a server time for the invoice, so the cloud's copy counts as
    // newer. The local 1200 must not overwrite the 900.
    saveInvoice(d, invoice(QStringLiteral("inv-other"), 1200), business());
    d.sync();
    const QueueRow e = onlyEntry(d);
    EXPECT_EQ(e.status, QStringLiteral("conflict"));
    EXPECT_EQ(e.errorMessage, QStringLiteral("Server version is newer"));
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("sales_invoices/inv-other")).value("total").toDouble(), 900);
    // The pull then replaces the local copy with the cloud's.
    AppDatabase* db = &d.db();
    const auto row = d.run([db](Connection& c) {
        return db->invoiceDao().getById(c, QStringLiteral("inv-other"));
    });
    // The row is synced again although its entry stays in conflict: the entry is what tells the
    // user that the edit was not sent.
    EXPECT_EQ(row->syncStatus, QStringLiteral("synced"));
    EXPECT_DOUBLE_EQ(row->total, 900);
}

// When both sides changed a customer, the later edit decides the name and other plain fields. The
// balance follows another rule: the cloud's figure stands and the queued changes are added to it,
// whoever wins.
TEST_F(SyncHandlersTest, ACustomerConflictKeepsTheNewerCopyAndTheQueuedBalanceChanges)
{
    Device& d = device();
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha")), business());
    d.startEngine(business());
    adjustBalance(d, QStringLiteral("c1"), 100);
    d.sync();

    struct Case {
        const char* name;
        // A negative value puts the local edit after the cloud's change. With the cloud at T,
        // 60000 gives a local edit at T - 60 s, which loses, and -60000 gives T + 60 s, which
        // wins.
        qint64 localEditAgoMs; // when this device edited, before the cloud's change
        QString expectedName;
    };
    for (const Case& k : { Case { "cloud newer", 60'000, "Asha M." },
             Case { "local newer", -60'000, "Asha Local" } }) {
        // Two minutes ahead of now, so the cloud's copy is newer than any server time the row has
        // recorded and a conflict is certain.
        const qint64 cloudTime = QDateTime::currentMSecsSinceEpoch() + 120'000;
        putCloudDoc(QStringLiteral("customers/c1"),
            { { "name", QStringLiteral("Asha M.") }, { "balance", 400.0 },
                { "updatedAt", at(cloudTime) } });
        saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha Local")), business(),
            op::update);
        adjustBalance(d, QStringLiteral("c1"), 50);
        const qint64 editedAt = cloudTime - k.localEditAgoMs;
        // The save stamped the row with the device's clock. Overwriting that time lets the case
        // decide which edit is later.
        d.run([editedAt](Connection& c) {
            c.execute(QStringLiteral("UPDATE customers SET updated_at = ? WHERE id = 'c1'"),
                { editedAt });
        });
        // The balance change is still queued (not yet due) when the conflict settles.
        d.run([](Connection& c) {
            c.execute(QStringLiteral("UPDATE sync_queue SET next_retry_at = 9000000000000 WHERE "
                                     "operation = 'balance_delta'"));
        });
        d.sync();
        const auto row = customerRow(d, QStringLiteral("c1"));
        EXPECT_EQ(row->name, k.expectedName) << k.name;
        // Only the cloud's win is checked at this point. The row has taken over the cloud's 400
        // and kept the 50 still queued on top, 450, while the cloud itself has not seen the 50
        // yet.
        if (k.localEditAgoMs > 0) {
            EXPECT_EQ(row->syncStatus, QStringLiteral("synced")) << k.name;
            EXPECT_DOUBLE_EQ(row->balance, 450) << k.name;
        }
        d.run([](Connection& c) {
            // Makes the held balance change due, so the next pass sends it and the cloud moves
            // from 400 to 450.
            c.execute(QStringLiteral("UPDATE sync_queue SET next_retry_at = 0"));
        });
        d.sync();
        EXPECT_EQ(cloudDoc(QStringLiteral("customers/c1")).value("name").toString(),
            k.expectedName)
            << k.name;
        EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("customers/c1")).value("balance").toDouble(), 450)
            << k.name;
        // What may remain is the local edit that lost, kept as a cancelled update. A leftover
        // balance change would mean that money was dropped.
        for (const QueueRow& r : queueRows(d)) {
            EXPECT_EQ(r.status, QStringLiteral("cancelled")) << k.name;
            EXPECT_EQ(r.operation, op::update) << k.name;
        }
        // The next case starts as the first did, with an empty outbox and a balance of 100 on both
        // sides.
        d.run([](Connection& c) { c.execute(QStringLiteral("DELETE FROM sync_queue")); });
        putCloudDoc(QStringLiteral("customers/c1"), { { "balance", 100.0 } });
        d.run([](Connection& c) {
            c.execute(QStringLiteral("UPDATE customers SET balance = 100 WHERE id = 'c1'"));
        });
    }
}

// The stock of an item in the cloud belongs to all tills, so a save may send the quantity only
// when it creates the document. Later saves and price changes leave it alone.
TEST_F(SyncHandlersTest, AnItemSaveNeverWritesTheStockOfAnExistingDocument)
{
    Device& d = device();
    saveItem(d, item(QStringLiteral("i1"), QStringLiteral("Sugar"), 10, 100), business());
    d.startEngine(business());
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("inventory_items/i1")).value("currentStock").toDouble(), 10);

    // Another till sold 3 meanwhile; this one renames the item and moves no stock.
    test::waitForTask(addDevice().cloud()
                          .doc(QStringLiteral("businesses/%1/inventory_items/i1").arg(business()))
                          .update({ { QStringLiteral("currentStock"), CloudFieldValue::increment(-3.0) },
                              { QStringLiteral("stock"), CloudFieldValue::increment(-3.0) } }));
    // The save still carries the 10 this device knows. Writing it would bring back the 3 sold
    // elsewhere, so the cloud must stay at 10 - 3 = 7. The other till left updatedAt as it was, so
    // no conflict is involved here.
    saveItem(d, item(QStringLiteral("i1"), QStringLiteral("Sugar 1kg"), 10, 120), business(),
        op::update);
    updatePrices(d, QStringLiteral("i1"), 70, 130);
    d.sync();
    const QVariantMap doc = cloudDoc(QStringLiteral("inventory_items/i1"));
    EXPECT_EQ(doc.value("name").toString(), QStringLiteral("Sugar 1kg"));
    EXPECT_DOUBLE_EQ(doc.value("currentStock").toDouble(), 7);
    EXPECT_DOUBLE_EQ(doc.value("stock").toDouble(), 7);
    // The price update was queued after the save, so its 130 stands and not the 120 of the save.
    EXPECT_DOUBLE_EQ(doc.value("sellingPrice").toDouble(), 130);
    EXPECT_DOUBLE_EQ(doc.value("buyingPrice").toDouble(), 70);
    // The row ends at 7 as well, because the same cycle also pulls the cloud's figure.
    EXPECT_DOUBLE_EQ(itemRow(d, QStringLiteral("i1"))->quantity, 7);
}

// An edit that meets a newer cloud copy must not lose the sales queued behind it, nor count them
// twice. Unlike the test before, the other till also sets updatedAt, which is what makes this a
// conflict.
TEST_F(SyncHandlersTest, AnItemConflictPushesItsQueuedStockOnceAndAddsItToTheCloudFigure)
{
    Device& d = device();
    saveItem(d, item(QStringLiteral("i1"), QStringLiteral("Rice"), 50), business());
    d.startEngine(business());
    // The cloud changed after this device's last sync (another till sold 5).
    test::waitForTask(addDevice().cloud()
                          .doc(QStringLiteral("businesses/%1/inventory_items/i1").arg(business()))
                          .update({ { QStringLiteral("currentStock"), CloudFieldValue::increment(-5.0) },
                              { QStringLiteral("stock"), CloudFieldValue::increment(-5.0) },
                              { QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp() } }));
    // Here: a stock count, then an edit, then two sales, all offline.
    adjustStock(d, QStringLiteral("i1"), 4);
    d.run([](Connection& c) {
        // The count already reached the cloud before; only its outbox entry was lost.
        c.execute(QStringLiteral("DELETE FROM sync_queue"));
        // Sets the row back to 50 with nothing waiting, so the count of 4 has no part in the
        // figures below. A result of 46 would mean that it came back.
        c.execute(QStringLiteral("UPDATE inventory_items SET quantity = 50, quantity_delta = 0"));
    });
    saveItem(d, item(QStringLiteral("i1"), QStringLiteral("Rice 5kg"), 50), business(), op::update);
    adjustStock(d, QStringLiteral("i1"), -2);
    adjustStock(d, QStringLiteral("i1"), -1);
    d.sync();
    EXPECT_TRUE(queueRows(d).empty());
    const QVariantMap doc = cloudDoc(QStringLiteral("inventory_items/i1"));
    // The cloud holds 50 - 5 = 45, and the two sales make it 45 - 2 - 1 = 42. Sent twice, they
    // would leave 39.
    EXPECT_DOUBLE_EQ(doc.value("currentStock").toDouble(), 42);
    const auto row = itemRow(d, QStringLiteral("i1"));
    EXPECT_DOUBLE_EQ(row->quantity, 42);
    EXPECT_DOUBLE_EQ(row->quantityDelta, 0);
}

// An account's balance in the cloud is the sum of its transactions. Saving the account changes its
// other fields but not the balance, except when the account is created or brought back after a
// deletion.
TEST_F(SyncHandlersTest, CashAccountsMoveOnlyByTransactions)
{
    Device& d = device();
    saveAccount(d, account(QStringLiteral("till"), 0), business());
    saveAccount(d, account(QStringLiteral("bank"), 0), business());
    d.startEngine(business());
    addTransaction(d,
        transaction(QStringLiteral("t1"), QStringLiteral("deposit"), 800, {}, QStringLiteral("till")),
        business());
    addTransaction(d,
        transaction(QStringLiteral("t2"), QStringLiteral("transfer"), 300, QStringLiteral("till"),
            QStringLiteral("bank")),
        business());
    addTransaction(d,
        transaction(QStringLiteral("t3"), QStringLiteral("withdrawal"), 50, QStringLiteral("bank"), {}),
        business());
    // The absurd balance would show at once if a save were able to write it.
    CashAccount renamed = account(QStringLiteral("till"), 99999);
    saveAccount(d, renamed, business(), op::update);
    d.sync();
    EXPECT_TRUE(queueRows(d).empty());
    // The till gets 800 and passes on 300, leaving 500. The bank receives those 300 and pays out
    // 50, leaving 250.
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("cash_accounts/till")).value("balance").toDouble(), 500);
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("cash_accounts/bank")).value("balance").toDouble(), 250);
    EXPECT_DOUBLE_EQ(accountRow(d, QStringLiteral("till"))->balance, 500);

    // A method account activated on a second device keeps the balance the cloud holds.
    Device& other = addDevice();
    // The second device knows nothing of the till and saves it with 0. Its first push meets a live
    // document, so the 500 must survive.
    saveAccount(other, account(QStringLiteral("till"), 0), business());
    other.startEngine(business());
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("cash_accounts/till")).value("balance").toDouble(), 500);

    // Deleted, then activated again: the activation's balance counts.
    d.write([&](OutboxWriteScope& s) {
        // Only the outbox entry is written; the local row is left as it is, since the test is
        // about what the push does in the cloud.
        s.enqueue(e::cashAccount, QStringLiteral("bank"), op::remove,
            QStringLiteral("{\"businessId\":\"%1\"}").arg(business()), 0);
    });
    d.sync();
    // Deleting an account marks its document and does not remove it, so the next save finds a
    // document that is there but deleted.
    EXPECT_TRUE(cloudDoc(QStringLiteral("cash_accounts/bank")).value("isDeleted").toBool());
    saveAccount(other, account(QStringLiteral("bank"), 75), business());
    other.sync();
    const QVariantMap bank = cloudDoc(QStringLiteral("cash_accounts/bank"));
    EXPECT_FALSE(bank.value("isDeleted").toBool());
    // The new balance replaces the old one: 75, not the former 250 and not 325.
    EXPECT_DOUBLE_EQ(bank.value("balance").toDouble(), 75);
}

// A push that only merged its keys would leave a cleared note in the cloud for good. Each record
// is therefore saved with optional fields, synced, and saved again without them.
TEST_F(SyncHandlersTest, DebtAndExpenseSavesDropKeysTheRecordNoLongerCarries)
{
    Device& d = device();
    Debt::Fields f;
    f.id = QStringLiteral("d1");
    f.partyName = QStringLiteral("Juma");
    f.originalAmount = 1000;
    f.dueDate = QStringLiteral("2026-12-31");
    f.note = QStringLiteral("pay by Friday");
    f.invoiceRef = QStringLiteral("INV-9");
    auto saveDebt = [&](const Debt& debt, const QString& operation) {
        // Row and entry are written in one scope, as for the other kinds, so neither is stored
        // without the other.
        d.write([&](OutboxWriteScope& s) {
            // A save keeps the server time the row recorded.
            const auto row = d.db().debtDao().getById(s.connection(), debt.id());
            d.db().debtDao().upsert(s.connection(),
                DebtMapper::toCompanion(debt, business(), s.now(), 1,
                    row ? row->serverUpdatedAt : std::nullopt, outbox::rowStatus::pendingUpdate,
                    s.now()));
            s.enqueue(e::debt, debt.id(), operation, jsonText(debt.toFirestore()), 1);
        });
    };
    saveDebt(Debt(f), op::create);
    d.startEngine(business());
    EXPECT_EQ(cloudDoc(QStringLiteral("debts/d1")).value("note").toString(), f.note);
    f.note.clear();
    f.invoiceRef.clear();
    saveDebt(Debt(f), op::update);
    d.sync();
    const QVariantMap doc = cloudDoc(QStringLiteral("debts/d1"));
    EXPECT_FALSE(doc.contains("note"));
    EXPECT_FALSE(doc.contains("invoiceRef"));
    // A key that the debt still carries must be there, which shows that the push dropped the
    // cleared keys and not the whole content.
    EXPECT_EQ(doc.value("partyName").toString(), QStringLiteral("Juma"));

    // Goes through fields() because the expense is changed by editing its fields and building a
    // new one.
    Expense::Fields x = expense(QStringLiteral("x1"), 40).fields();
    x.receiptUrl = QStringLiteral("https://files.example/r1.jpg");
    saveExpense(d, Expense(x), business());
    d.sync();
    x.receiptUrl.clear();
    saveExpense(d, Expense(x), business());
    d.sync();
    EXPECT_FALSE(cloudDoc(QStringLiteral("expenses/x1")).contains("receiptUrl"));
}

// Two effects of a push beyond writing its own document: an expense's removal takes the document
// away, unlike an account's, and a reconciliation also writes its date on the account it belongs
// to. Both go out in one cycle.
TEST_F(SyncHandlersTest, DeletesRemoveTheDocumentAndAReconciliationMarksItsAccount)
{
    Device& d = device();
    saveExpense(d, expense(QStringLiteral("x1"), 40), business());
    saveAccount(d, account(QStringLiteral("till"), 0), business());
    d.startEngine(business());
    // Stops the test if the document never arrived, since its absence at the end would then prove
    // nothing.
    ASSERT_TRUE(cloudHas(QStringLiteral("expenses/x1")));
    rawEntry(d, e::expense, QStringLiteral("x1"), op::remove, QStringLiteral("{}"));

    DailyReconciliation::Fields r;
    // The id is made from the account and the day, so reconciling the same till again on that day
    // addresses the same document.
    r.id = DailyReconciliation::deterministicId(QStringLiteral("till"), QStringLiteral("2026-12-01"));
    r.accountId = QStringLiteral("till");
    r.date = QStringLiteral("2026-12-01");
    r.closingBalance = 0;
    const DailyReconciliation rec(r);
    d.write([&](OutboxWriteScope& s) {
        d.db().cashFlowDao().upsertReconciliation(s.connection(),
            ReconciliationMapper::toCompanion(
                rec, business(), s.now(), std::nullopt, outbox::rowStatus::pendingCreate, s.now()));
        OrderedMap payload = rec.toFirestore();
        payload.insert(QStringLiteral("businessId"), business());
        s.enqueue(e::reconciliation, rec.id(), op::create, jsonText(payload), 1);
    });
    d.sync();
    EXPECT_TRUE(queueRows(d).empty());
    EXPECT_FALSE(cloudHas(QStringLiteral("expenses/x1")));
    EXPECT_TRUE(cloudHas(QStringLiteral("daily_reconciliations/") + rec.id()));
    // The account was not saved again after the first cycle, so this date can only come from the
    // push of the reconciliation.
    EXPECT_EQ(cloudDoc(QStringLiteral("cash_accounts/till")).value("lastReconciled").toString(),
        QStringLiteral("2026-12-01"));
}

} // namespace
} // namespace kivora::testing

// Several tills on one business, selling, restocking and editing while the network fails in
// every way the stand-in can: once the outboxes drain, the cloud and every copy agree and each
// count equals its start plus its changes.
//
// A run is also made with device clocks that jump back (a dead battery, a time-zone fix).
// KIVORA_SYNC_SEED and KIVORA_SYNC_ROUNDS choose a run; KIVORA_SYNC_KEEP=DIR keeps each
// device's database there.

#include "sync_seed.h"

#include "config/sync_kinds.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/platform/cloud_exception.h"

#include <QDir>
#include <QRandomGenerator>
#include <QUuid>

namespace kivora::testing {
namespace {

using namespace seed;

// Reads an unsigned number from the environment. An unset, empty or malformed variable gives
// `fallback`; "0" parses and so counts as a choice.
quint32 envNumber(const char* name, quint32 fallback)
{
    bool ok = false;
    const quint32 v = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? v : fallback;
}

struct Run {
    int devices = 2;
    bool clockJumpsBack = false;
    // Some customer saves are refused by the cloud until the end, then retried from the sync
    // page's list.
    bool refusals = false;
};

// googletest finds this by argument-dependent lookup and uses it to print the parameter of a
// failing run.
void PrintTo(const Run& run, std::ostream* os)
{
    *os << run.devices << " devices" << (run.clockJumpsBack ? ", clock jumps back" : "")
        << (run.refusals ? ", refused saves" : "");
}

// A test name may hold only letters, digits and underscores and must be unique in the suite, so
// the parts are joined without spaces: { 3, true, true } gives 3ClockBackRefusals.
std::string runName(const ::testing::TestParamInfo<Run>& info)
{
    return std::to_string(info.param.devices) + (info.param.clockJumpsBack ? "ClockBack" : "")
        + (info.param.refusals ? "Refusals" : "");
}

// The program's push of one kind, with the entries named refused as the cloud's rules would
// refuse them, until lifted.
class RefusingKind : public EntitySync {
public:
    RefusingKind(std::shared_ptr<const EntitySync> inner, std::shared_ptr<QSet<QString>> refused,
        std::shared_ptr<bool> lifted)
        : inner_(std::move(inner))
        , refused_(std::move(refused))
        , lifted_(std::move(lifted))
    {
    }
    QStringList entityTypes() const override { return inner_->entityTypes(); }
    QCoro::Task<PushOutcome> push(
        const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const override
    {
        // Looked up at each push, so an id added after the engine was built counts too, and
        // setting `lifted` lets retries through at once. As this is a coroutine, the exception
        // travels in the task to whoever awaits it.
        if (!*lifted_ && refused_->contains(entry.operationId))
            throw CloudException(QStringLiteral("permission-denied"), QStringLiteral("Missing or insufficient permissions."));
        co_return co_await inner_->push(context, std::move(entry), std::move(payload));
    }
    // The program's own kind pulls.
    std::vector<PullKind> pullKinds(const SyncPullScope&) const override { return {}; }
    // pullKinds lists nothing, so there is nothing to fetch here or to write below.
    QCoro::Task<std::vector<RemoteDocument>> fetchSince(
        CloudDocuments, SyncPullOptions, PullKind, qint64) const override
    {
        co_return std::vector<RemoteDocument> {};
    }
    void writePulled(Connection&, const PulledRows&, const PullKind&,
        const std::vector<RemoteDocument>&) const override
    {
    }

private:
    // The set and the flag are shared with the fixture and with the other devices' kinds, so one
    // change to them reaches all of these, including engines rebuilt midway.
    std::shared_ptr<const EntitySync> inner_;
    std::shared_ptr<QSet<QString>> refused_;
    std::shared_ptr<bool> lifted_;
};

// Holds the figures a run is checked against. act() makes a random change on one device and enters
// it here as well, syncUnderFault() then syncs that device while the cloud may misbehave, and
// drained() tells when the queues are done. The expected numbers are sums of changes, so they do
// not depend on which device reaches the cloud first.
class SyncConvergenceTest : public SyncEngineTest, public ::testing::WithParamInterface<Run> {
protected:
    QRandomGenerator rng;
    // Expected count by item id; the next two hold expected balances by customer and by account.
    // They add up the changes of all devices, so a single device may differ from them until it has
    // synced.
    QHash<QString, double> stock;
    QHash<QString, double> balances;
    QHash<QString, double> accounts;
    QStringList invoices;
    // A delete moves an id from this list to the next, which decides whether the cloud must have
    // the expense at the end.
    QStringList liveExpenses;
    QStringList deletedExpenses;
    // Oldest first. A device deletes just what it wrote itself, so the row is in its own database
    // without waiting for a pull.
    QHash<Device*, QStringList> ownExpenses;
    // Draws of their own, so that a seed makes the same moves with refusals or without.
    QRandomGenerator refusalRng;
    std::shared_ptr<QSet<QString>> refused = std::make_shared<QSet<QString>>();
    std::shared_ptr<bool> lifted = std::make_shared<bool>(false);

    // The customer saves of `d`'s engines (built from now on) pass through RefusingKind.
    void refuseOn(Device& d)
    {
        for (const auto& kind : appSyncKinds()) {
            if (kind->entityTypes().contains(e::customer))
                d.addKind(std::make_shared<RefusingKind>(kind, refused, lifted));
        }
    }

    // The list must not be empty; the test fills the items and customers before act() first runs.
    QString pick(const QStringList& list) { return list.at(int(rng.bounded(quint32(list.size())))); }
    // From 0 to n - 1: roll(3) gives 0, 1 or 2.
    int roll(int n) { return int(rng.bounded(quint32(n))); }

    // Makes one random change on `d` and enters the same change in the expected figures. A new
    // case that moves a count or a balance has to do both, or the final comparison fails. Two of
    // the seven rolls are sales.
    void act(Device& d)
    {
        const QStringList items = stock.keys();
        const QStringList customers = balances.keys();
        switch (roll(7)) {
        case 0:
        case 1: { // a sale: the invoice, its stock, maybe credit, maybe cash
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString itemId = pick(items);
            // One to three units at 100 each. With 2 units the invoice is 200, the stock drops by
            // 2, and 200 goes either onto a customer's balance or into the till.
            const double qty = 1 + roll(3);
            saveInvoice(d, invoice(id, qty * 100), business());
            invoices << id;
            adjustStock(d, itemId, -qty);
            stock[itemId] -= qty;
            if (roll(2) == 0) {
                const QString c = pick(customers);
                adjustBalance(d, c, qty * 100);
                balances[c] += qty * 100;
            } else {
                addTransaction(d,
                    transaction(QUuid::createUuid().toString(QUuid::WithoutBraces),
                        QStringLiteral("deposit"), qty * 100, {}, QStringLiteral("till")),
                    business());
                accounts[QStringLiteral("till")] += qty * 100;
            }
            break;
        }
        case 2: {
            const QString itemId = pick(items);
            // Sent as a change and not as a new total, so it adds up with sales made elsewhere:
            // 100 - 3 + 5 = 102, in either order.
            adjustStock(d, itemId, 5);
            stock[itemId] += 5;
            break;
        }
        case 3: {
            const QString itemId = pick(items);
            if (roll(2) == 0) {
                updatePrices(d, itemId, 40 + roll(20), 90 + roll(40));
            } else {
                // The item carries a quantity of 0 while the expected stock stays as it is: an
                // update must leave the count alone, or the run ends with the wrong number.
                saveItem(d, item(itemId, QStringLiteral("Item %1").arg(roll(1000)), 0), business(),
                    op::update);
            }
            break;
        }
        case 4: {
            const QString c = pick(customers);
            // The expected balance is untouched, so a rename must not reset the credit that sales
            // have added.
            saveCustomer(d, customer(c, QStringLiteral("Customer %1").arg(roll(1000))), business(),
                op::update);
            // `refusals` is tested first, so other runs draw nothing here. About half of the
            // renames are marked.
            if (GetParam().refusals && refusalRng.bounded(2u) == 0) {
                // Read straight after the save, before this device writes again, so the highest id
                // is its latest entry. RefusingKind looks for this operation id when the entry is
                // pushed.
                refused->insert(d.run([](Connection& c) {
                    return c.scalar(QStringLiteral("SELECT operation_id FROM sync_queue ORDER BY id DESC LIMIT 1"))
                        .toText();
                }));
            }
            break;
        }
        case 5: {
            // Moves 10 to 59 from till to bank, which leaves their sum unchanged. The till may
            // fall below zero, and the expected figure follows it there.
            const double amount = 10 + roll(50);
            addTransaction(d,
                transaction(QUuid::createUuid().toString(QUuid::WithoutBraces),
                    QStringLiteral("transfer"), amount, QStringLiteral("till"),
                    QStringLiteral("bank")),
                business());
            accounts[QStringLiteral("till")] -= amount;
            accounts[QStringLiteral("bank")] += amount;
            break;
        }
        case 6: { // an expense, or the delete of one this device wrote
            QStringList& own = ownExpenses[&d];
            if (!own.isEmpty() && roll(2) == 0) {
                const QString id = own.takeFirst();
                // The soft delete and its queue entry go through one write scope, so the row
                // change and the message about it belong together.
                d.write([&](OutboxWriteScope& s) {
                    d.db().expenseDao().softDelete(s.connection(), id);
                    s.enqueue(e::expense, id, op::remove, outbox::emptyPayload, 0);
                });
                liveExpenses.removeAll(id);
                deletedExpenses << id;
            } else {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                saveExpense(d, expense(id, 10 + roll(90)), business());
                own << id;
                liveExpenses << id;
            }
            break;
        }
        }
    }

    // Syncs `d` under one of six conditions. Each fault is switched off again afterwards, so it
    // stays within this device's turn.
    void syncUnderFault(Device& d)
    {
        cloud::CloudSwitches& sw = server().switches();
        switch (roll(6)) {
        case 0:
            d.sync();
            break;
        case 1:
            // Picks one of the first six requests. If the sync makes fewer, the fault is still
            // waiting, and the reset to 0 keeps it from striking a later device.
            sw.failNthRequest(1 + roll(6));
            d.sync();
            sw.failNthRequest(0);
            break;
        case 2:
            // The cloud has stored the write but the device is not told, so it may send the same
            // entry again. A sale of 3 must still take 100 to 97, not to 94.
            sw.dropReplyAfterCommit(1);
            d.sync();
            sw.dropReplyAfterCommit(0);
            break;
        case 3:
            sw.setOffline(true);
            d.sync();
            sw.setOffline(false);
            break;
        case 4:
            sw.setDelayMs(3);
            d.sync();
            sw.setDelayMs(0);
            break;
        case 5: { // the engine is rebuilt while it pushes
            // Keeps the old engine alive while its cycle runs, since startEngine() below gives the
            // device a new one.
            std::shared_ptr<SyncService> old = d.enginePointer();
            auto cycle = old->syncNow();
            // Waits until a row is caught in the middle of its push. A cycle with nothing to push
            // shows no such row, so an idle coordinator ends the wait as well.
            test::spinUntil(
                [&] {
                    for (const QueueRow& r : queueRows(d)) {
                        if (r.status == QStringLiteral("processing"))
                            return true;
                    }
                    return !d.coordinator().isBusy();
                },
                2000);
            d.startEngine(business());
            // Awaited after the new engine has started, so that the two overlap, yet the old cycle
            // does not run on into the next turn.
            test::waitForTask(std::move(cycle));
            break;
        }
        }
    }

    // Rows marked "failed" do not hold this back, so a run with refused saves can drain before
    // they are retried.
    bool drained()
    {
        for (auto& d : devices_) {
            for (const QueueRow& r : queueRows(*d)) {
                if (r.status == QStringLiteral("pending") || r.status == QStringLiteral("processing"))
                    return false;
            }
        }
        return true;
    }

    // `sql` needs exactly one placeholder, filled with `id`, and should select a single number.
    double localNumber(Device& d, const QString& sql, const QString& id)
    {
        return d.run([sql, id](Connection& c) { return c.scalar(sql, { id }).toReal(); });
    }
};

TEST_P(SyncConvergenceTest, EveryDeviceEndsEqualToTheCloud)
{
    const int deviceCount = GetParam().devices;
    const quint32 seedValue = envNumber("KIVORA_SYNC_SEED", 20261219u + quint32(deviceCount));
    const int rounds = int(envNumber("KIVORA_SYNC_ROUNDS", 6));
    rng.seed(seedValue);
    refusalRng.seed(seedValue + 1);
    // A failure prints the seed and the number of rounds, ready to be set in the environment for
    // another run.
    SCOPED_TRACE(::testing::Message() << "KIVORA_SYNC_SEED=" << seedValue
                                      << " KIVORA_SYNC_ROUNDS=" << rounds
                                      << (GetParam().clockJumpsBack ? " clock jumps back" : ""));

    Device& first = device();
    if (GetParam().refusals)
        refuseOn(first);
    // The engine is not started yet, so these saves wait in the first device's queue. The expected
    // figures begin here, at 100 for each item and 0 for each balance.
    for (int i = 0; i < 4; ++i) {
        const QString id = QStringLiteral("item-%1").arg(i);
        saveItem(first, item(id, QStringLiteral("Item %1").arg(i), 100), business());
        stock[id] = 100;
    }
    for (int i = 0; i < 3; ++i) {
        const QString id = QStringLiteral("cust-%1").arg(i);
        saveCustomer(first, customer(id, QStringLiteral("Customer %1").arg(i)), business());
        balances[id] = 0;
    }
    for (const char* id : { "till", "bank" }) {
        saveAccount(first, account(QString::fromLatin1(id), 0), business());
        accounts[QString::fromLatin1(id)] = 0;
    }
    first.startEngine(business());
    // The setup must have left the queue before others join: they get these items, customers and
    // accounts from the cloud, and act() changes them on whichever device has its turn.
    ASSERT_TRUE(queueRows(first).empty());
    for (int i = 1; i < deviceCount; ++i) {
        Device& d = addDevice();
        if (GetParam().refusals)
            refuseOn(d);
        d.startEngine(business());
    }

    for (int round = 0; round < rounds; ++round) {
        for (auto& d : devices_) {
            for (int n = 1 + roll(4); n > 0; --n) {
                act(*d);
                // Outside the random draws, so a seed makes the same moves either way.
                if (GetParam().clockJumpsBack && n % 2 == 0) {
                    // Ten minutes back after every even n. With four actions that is n = 4 and n =
                    // 2, so the device loses twenty minutes and regains one second at the end of
                    // its turn; with one action it loses nothing.
                    d->time().advanceMs(-600'000);
                }
            }
            syncUnderFault(*d);
            d->time().advanceMs(1000);
        }
    }
    // The clock moves on five minutes before each sync, so that waits measured by it can run out.
    // The limit of 40 passes, 200 minutes of device time, turns a queue that never empties into a
    // failed assertion instead of an endless loop.
    for (int pass = 0; pass < 40 && !drained(); ++pass) {
        for (auto& d : devices_) {
            d->time().advanceMs(300'000);
            d->sync();
        }
    }
    ASSERT_TRUE(drained());
    if (GetParam().refusals) {
        // Nothing waited behind the refused saves. The rule lifted, they are retried.
        int failed = 0;
        for (auto& d : devices_) {
            for (const QueueRow& r : queueRows(*d))
                failed += r.status == QStringLiteral("failed");
        }
        SCOPED_TRACE(::testing::Message() << failed << " refused saves left");
        // If no save had been marked, the run would have shown nothing about refusals.
        EXPECT_FALSE(refused->isEmpty());
        *lifted = true;
        // The flag is set before the failed rows are queued again; the other way round a retry
        // could be refused once more.
        for (auto& d : devices_) {
            SyncQueueDao* dao = &d->db().syncQueueDao();
            d->run([dao](Connection& c) { return dao->retryAllFailed(c); });
        }
        for (int pass = 0; pass < 40 && !drained(); ++pass) {
            for (auto& d : devices_) {
                d->time().advanceMs(300'000);
                d->sync();
            }
        }
        ASSERT_TRUE(drained());
    }
    // In the last draining pass a device may have synced before a later one pushed. These passes
    // let it pull what it missed before the copies are compared.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& d : devices_) {
            d->sync();
        }
    }
    // Every pushed entry is done with: its commit-once marker is gone from the cloud.
    EXPECT_EQ(cloudMarkers(first), 0u);

    for (auto& dp : devices_) {
        Device& d = *dp;
        // By now the refused saves have been retried too, so a row still marked failed is an error
        // in every kind of run.
        for (const QueueRow& r : queueRows(d)) {
            EXPECT_NE(r.status, QStringLiteral("failed")) << r.entityType.toStdString() << " "
                                                          << r.errorMessage.toStdString();
        }
        for (auto it = stock.cbegin(); it != stock.cend(); ++it) {
            EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("inventory_items/") + it.key())
                                 .value("currentStock")
                                 .toDouble(),
                it.value());
            EXPECT_DOUBLE_EQ(localNumber(d, QStringLiteral("SELECT quantity FROM inventory_items WHERE id = ?"), it.key()),
                it.value())
                << it.key().toStdString();
            // With the queues empty and the cloud's count pulled, no change of the device's own
            // may be left in this column.
            EXPECT_EQ(localNumber(d, QStringLiteral("SELECT quantity_delta FROM inventory_items WHERE id = ?"), it.key()), 0);
        }
        for (auto it = balances.cbegin(); it != balances.cend(); ++it) {
            EXPECT_DOUBLE_EQ(
                cloudDoc(QStringLiteral("customers/") + it.key()).value("balance").toDouble(),
                it.value());
            EXPECT_DOUBLE_EQ(localNumber(d, QStringLiteral("SELECT balance FROM customers WHERE id = ?"), it.key()),
                it.value())
                << it.key().toStdString();
        }
        // The cloud is held against the expected sum and the device against the cloud, so all
        // three have to agree.
        const double till = cloudDoc(QStringLiteral("cash_accounts/till")).value("balance").toDouble();
        const double bank = cloudDoc(QStringLiteral("cash_accounts/bank")).value("balance").toDouble();
        EXPECT_DOUBLE_EQ(till, accounts.value(QStringLiteral("till")));
        EXPECT_DOUBLE_EQ(bank, accounts.value(QStringLiteral("bank")));
        EXPECT_DOUBLE_EQ(localNumber(d, QStringLiteral("SELECT balance FROM cash_accounts WHERE id = ?"), QStringLiteral("till")), till);
        EXPECT_DOUBLE_EQ(localNumber(d, QStringLiteral("SELECT balance FROM cash_accounts WHERE id = ?"), QStringLiteral("bank")), bank);
        const QStringList names = d.run([](Connection& c) {
            QStringList out;
            c.query(QStringLiteral("SELECT id || '=' || name FROM inventory_items ORDER BY id"), {},
                [&](const Row& r) { out << r.value(0).toText(); });
            c.query(QStringLiteral("SELECT id || '=' || name FROM customers ORDER BY id"), {},
                [&](const Row& r) { out << r.value(0).toText(); });
            return out;
        });
        // Which rename wins is not predicted; device and cloud just have to agree on it. Entries
        // look like "item-0=Item 42". The hashes give their keys in no fixed order, so both lists
        // are sorted before they are compared.
        QStringList cloudNames;
        for (auto it = stock.cbegin(); it != stock.cend(); ++it)
            cloudNames << it.key() + '=' + cloudDoc(QStringLiteral("inventory_items/") + it.key()).value("name").toString();
        for (auto it = balances.cbegin(); it != balances.cend(); ++it)
            cloudNames << it.key() + '=' + cloudDoc(QStringLiteral("customers/") + it.key()).value("name").toString();
        cloudNames.sort();
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(sorted, cloudNames);
        for (const QString& id : invoices) {
            // Exactly one: 0 means the device never received the invoice.
            EXPECT_EQ(localNumber(d, QStringLiteral("SELECT COUNT(*) FROM invoices WHERE id = ?"), id), 1);
        }
    }
    // The remaining checks ask about the cloud alone, so they stand outside the loop over devices.
    for (const QString& id : invoices) {
        EXPECT_TRUE(cloudHas(QStringLiteral("sales_invoices/") + id)) << id.toStdString();
    }
    for (const QString& id : liveExpenses) {
        EXPECT_TRUE(cloudHas(QStringLiteral("expenses/") + id)) << id.toStdString();
    }
    for (const QString& id : deletedExpenses) {
        EXPECT_FALSE(cloudHas(QStringLiteral("expenses/") + id)) << id.toStdString();
    }

    const QString keep = qEnvironmentVariable("KIVORA_SYNC_KEEP");
    // Reached even if an EXPECT above has failed, so the databases of such a run can be studied; a
    // failed ASSERT returns earlier and keeps nothing. A name looks like
    // sync-3-clock-back-device-1.sqlite, with devices counted from 1.
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        for (size_t i = 0; i < devices_.size(); ++i) {
            const QString target = QDir(keep).filePath(
                QStringLiteral("sync-%1%2-device-%3.sqlite")
                    .arg(deviceCount)
                    .arg(GetParam().clockJumpsBack ? QStringLiteral("-clock-back") : QString())
                    .arg(i + 1));
            QFile::remove(target);
            keepImage(*devices_[i], target);
        }
    }
}

// Fields left out of a Run keep their defaults, so the first four runs have no refusals.
INSTANTIATE_TEST_SUITE_P(Devices, SyncConvergenceTest,
    ::testing::Values(Run { 2, false }, Run { 3, false }, Run { 2, true }, Run { 3, true },
        Run { 2, false, true }, Run { 3, false, true }, Run { 3, true, true }),
    runName);

} // namespace
} // namespace kivora::testing

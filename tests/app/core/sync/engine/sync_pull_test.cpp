// The pull: what comes down, what a local change keeps, and where each kind starts from.

#include "sync_seed.h"

#include "core/database/daos/customer_dao.h"
#include "core/database/daos/team_dao.h"

#include <QCoreApplication>
#include "core/platform/cloud_timestamp.h"
#include "core/sync/sync_pull.h"
#include "core/session/team_member.h"

namespace kivora::testing {
namespace {

using namespace seed;

// Checks what a pull writes into the device's database and what it leaves alone. Cloud documents
// go in through putCloudDoc and local work through the seed helpers. Starting the engine or
// calling sync then pushes the due queue entries and pulls, and the results are read back with
// plain SQL and pulledCount(). That count covers the latest pull only, so it drops back to 0 when
// a pass finds nothing new. Order matters: the cloud documents must be in place before the sync
// that is meant to see them.
class SyncPullTest : public SyncEngineTest {
protected:
    // A marker the server side turns into its own commit time, so "updatedAt" follows the server's
    // clock, including one fixed with setClock, and not the device's clock.
    static QVariant now() { return CloudFieldValue::serverTimestamp(); }
    // The table name is joined into the SQL because an identifier cannot be a bound parameter, so
    // pass only plain table names.
    qint64 count(Device& d, const QString& table)
    {
        return d.run([table](Connection& c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM \"") + table + '"').toInt();
        });
    }
    QString text(Device& d, const QString& sql)
    {
        return d.run([sql](Connection& c) { return c.scalar(sql).toText(); });
    }
    double number(Device& d, const QString& sql)
    {
        return d.run([sql](Connection& c) { return c.scalar(sql).toReal(); });
    }
    // Leaves the device's queued entries in the outbox (not yet due).
    void holdQueue(Device& d)
    {
        // Touches every row queued so far, so call it after the local writes and before the sync.
        // Without it the sync would push those entries, and the rows would no longer have waiting
        // work to protect them. Entries queued later are not held.
        d.run([](Connection& c) {
            c.execute(QStringLiteral("UPDATE sync_queue SET next_retry_at = 9000000000000"));
        });
    }
};

// A first pull has no mark to start from, so documents without any "updatedAt" must come down as
// well. What is read and what is stored are checked apart, since some documents are read but give
// no row.
TEST_F(SyncPullTest, AFirstPullReadsWholeCollectionsAndLeavesOutWhatIsNoRecord)
{
    putCloudDoc(QStringLiteral("staff/m1"),
        { { "name", QStringLiteral("Neema") }, { "role", QStringLiteral("cashier") },
            { "invitedAt", CloudTimestamp::fromMillis(1'700'000'000'000).toVariant() },
            { "updatedAt", now() } });
    // Without "invitedAt": an ordered first pull would leave it out.
    putCloudDoc(QStringLiteral("staff/m2"),
        { { "name", QStringLiteral("Zawadi") }, { "role", QStringLiteral("manager") } });
    // A worker's sign-in pointer, named by the worker's uid.
    putCloudDoc(QStringLiteral("staff/uid-9"),
        { { "workerUid", QStringLiteral("uid-9") }, { "memberId", QStringLiteral("m1") },
            { "status", QStringLiteral("active") } });
    putCloudDoc(QStringLiteral("cash_accounts/a1"),
        { { "name", QStringLiteral("Till") }, { "type", QStringLiteral("Cash") },
            { "balance", 120.0 } });
    // A document marked deleted gives no local row, which is why the account list below holds a1
    // alone.
    putCloudDoc(QStringLiteral("cash_accounts/gone"),
        { { "name", QStringLiteral("Old") }, { "isDeleted", true } });
    putCloudDoc(QStringLiteral("customers/c1"),
        { { "name", QStringLiteral("Asha") }, { "updatedAt", now() } });
    // A document that does not decode is skipped, the rest still comes down.
    putCloudDoc(QStringLiteral("staff/bad"),
        { { "name", QStringLiteral("Bad") }, { "customPermissions", QStringLiteral("all") } });

    Device& d = device();
    SyncService& engine = d.startEngine(business());
    // The undecodable staff/bad must not turn the whole pass into an error: the engine still ends
    // idle.
    EXPECT_EQ(engine.state(), SyncState::idle) << engine.lastError().value_or(QString()).toStdString();
    // The inner ORDER BY fixes the order of the joined ids, which group_concat alone does not
    // promise. Neither the sign-in pointer uid-9 nor bad may appear here.
    EXPECT_EQ(text(d, QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM team_members "
                                     "ORDER BY id)")),
        QStringLiteral("m1,m2"));
    EXPECT_EQ(text(d, QStringLiteral("SELECT group_concat(id) FROM cash_accounts")),
        QStringLiteral("a1"));
    EXPECT_DOUBLE_EQ(number(d, QStringLiteral("SELECT balance FROM cash_accounts")), 120);
    EXPECT_EQ(text(d, QStringLiteral("SELECT sync_status FROM customers WHERE id = 'c1'")),
        QStringLiteral("synced"));
    // Counts documents read, not rows stored: four under staff (m1, m2, uid-9, bad), two accounts
    // (a1, gone) and one customer make 7, while only m1, m2, a1 and c1 became rows.
    EXPECT_EQ(engine.pulledCount(), 7);
}

// Each kind of local work is paired with a cloud change to the same record. The bank account and
// item i2 have no waiting work and serve as the contrast: they must take the cloud's values in the
// same pass.
TEST_F(SyncPullTest, RowsWithWorkStillToPushKeepTheirContent)
{
    Device& d = device();
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha (here)")), business());
    saveAccount(d, account(QStringLiteral("till"), 0), business());
    saveAccount(d, account(QStringLiteral("bank"), 0), business());
    saveItem(d, item(QStringLiteral("i1"), QStringLiteral("Sugar"), 10), business());
    saveItem(d, item(QStringLiteral("i2"), QStringLiteral("Salt"), 10), business());
    d.startEngine(business());
    // The seeded records are pushed first, so that the edits below are the only work left waiting
    // and bank and i2 count as settled.
    ASSERT_TRUE(queueRows(d).empty());

    // Local work that has not reached the cloud yet...
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha (edited here)")),
        business(), op::update);
    addTransaction(d,
        transaction(QStringLiteral("t1"), QStringLiteral("deposit"), 500, {}, QStringLiteral("till")),
        business());
    adjustStock(d, QStringLiteral("i1"), -4);
    holdQueue(d);
    // ...while the cloud changed elsewhere.
    putCloudDoc(QStringLiteral("customers/c1"),
        { { "name", QStringLiteral("Asha (cloud)") }, { "updatedAt", now() } });
    for (const char* id : { "till", "bank" }) {
        putCloudDoc(QStringLiteral("cash_accounts/") + id,
            { { "balance", 70.0 }, { "updatedAt", now() } });
    }
    for (const char* id : { "i1", "i2" }) {
        putCloudDoc(QStringLiteral("inventory_items/") + id,
            { { "currentStock", 99.0 }, { "stock", 99.0 }, { "updatedAt", now() } });
    }
    d.sync();
    EXPECT_EQ(text(d, QStringLiteral("SELECT name FROM customers WHERE id = 'c1'")),
        QStringLiteral("Asha (edited here)"));
    // The queued entry belongs to transaction t1, not to the account, yet it must protect the
    // balance it changed: 0 plus the deposit of 500 stays 500 and the cloud's 70 is held back.
    EXPECT_DOUBLE_EQ(number(d, QStringLiteral("SELECT balance FROM cash_accounts WHERE id = 'till'")), 500);
    EXPECT_DOUBLE_EQ(number(d, QStringLiteral("SELECT balance FROM cash_accounts WHERE id = 'bank'")), 70);
    // The waiting adjustment protects the stock in the same way: 10 - 4 = 6 stays, while i2 takes
    // the cloud's 99.
    EXPECT_DOUBLE_EQ(number(d, QStringLiteral("SELECT quantity FROM inventory_items WHERE id = 'i1'")), 6);
    EXPECT_DOUBLE_EQ(number(d, QStringLiteral("SELECT quantity FROM inventory_items WHERE id = 'i2'")), 99);
}

TEST_F(SyncPullTest, EachKindStartsFromItsOwnMarkWhileItsRowsAreThere)
{
    Device& d = device();
    putCloudDoc(QStringLiteral("customers/c1"),
        { { "name", QStringLiteral("Asha") }, { "updatedAt", now() } });
    SyncService& engine = d.startEngine(business());
    EXPECT_EQ(engine.pulledCount(), 1);
    // The mark is kept in the preferences under the collection and the business, apart from the
    // database, so it does not by itself prove that the pulled rows are still there.
    EXPECT_TRUE(d.preferences().contains(SyncPull::sinceKey(QStringLiteral("customers"), business())));
    // Marks are whole milliseconds: the newest document is read again, and known.
    d.sync();
    EXPECT_EQ(engine.pulledCount(), 0);

    // A wiped database has no rows the mark could stand for: everything comes down again.
    test::waitForTask(d.db().clearAccountData());
    d.sync();
    EXPECT_EQ(engine.pulledCount(), 1);
    EXPECT_EQ(count(d, QStringLiteral("customers")), 1);
}

TEST_F(SyncPullTest, APullWithNothingNewCountsNothingAndWakesNoWatcher)
{
    Device& d = device();
    for (const char* id : { "c1", "c2" }) {
        putCloudDoc(QStringLiteral("customers/") + id,
            { { "name", QStringLiteral("Asha") }, { "updatedAt", now() } });
    }
    putCloudDoc(QStringLiteral("expenses/x1"),
        { { "amount", 5 }, { "category", "other" }, { "date", "2026-12-01" }, { "updatedAt", now() } });
    SyncService& engine = d.startEngine(business());
    EXPECT_EQ(engine.pulledCount(), 3);

    auto watch = d.db().customerDao().watchAll(business());
    int runs = 0;
    watch.listen([&](const std::vector<CustomersTableData>&) { ++runs; });
    // Waits for the watcher's first result before the baseline is taken, otherwise that initial
    // delivery could be mistaken for a wake caused by a pull.
    test::waitForTask(watch.next());
    const int before = runs;
    for (int pass = 0; pass < 3; ++pass) {
        d.time().advanceMs(1000);
        d.sync();
        EXPECT_EQ(engine.pulledCount(), 0) << pass;
    }
    // Lets notifications still waiting in the event loop arrive, so that a late wake would show up
    // in the comparison below.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, before);
    EXPECT_EQ(engine.state(), SyncState::idle);
}

// With marks in whole milliseconds, a pull has to read the mark's own millisecond again and tell
// known documents from new ones by their full time. Each step below moves the clock by hand to
// reach one such edge.
TEST_F(SyncPullTest, CommitsThatShareTheMarksMillisecondStillArrive)
{
    // The server's clock held: every commit gets the same time, to the nanosecond.
    server().switches().setClock([] { return qint64(1'767'000'000'123'456'789); });
    Device& d = device();
    putCloudDoc(QStringLiteral("customers/c1"), { { "name", QStringLiteral("Asha") }, { "updatedAt", now() } });
    SyncService& engine = d.startEngine(business());
    EXPECT_EQ(engine.pulledCount(), 1);

    // Another document landing after the pull, at the same time: not yet known, so it comes.
    putCloudDoc(QStringLiteral("customers/c2"), { { "name", QStringLiteral("Baraka") }, { "updatedAt", now() } });
    d.sync();
    // c1 carries the same time and falls in the same range, but is already known, so only c2
    // counts.
    EXPECT_EQ(engine.pulledCount(), 1);
    EXPECT_EQ(text(d, QStringLiteral("SELECT name FROM customers WHERE id = 'c2'")), "Baraka");

    // A second version of a document inside the same millisecond has a time of its own.
    server().switches().setClock([] { return qint64(1'767'000'000'123'987'654); });
    putCloudDoc(QStringLiteral("customers/c1"), { { "name", QStringLiteral("Asha Juma") }, { "updatedAt", now() } });
    d.sync();
    // Both times fall in millisecond 1767000000123 and differ only below it (456789 against 987654
    // nanoseconds). Comparing whole milliseconds would take the new c1 for the old one.
    EXPECT_EQ(engine.pulledCount(), 1);
    EXPECT_EQ(text(d, QStringLiteral("SELECT name FROM customers WHERE id = 'c1'")), "Asha Juma");
    d.sync();
    EXPECT_EQ(engine.pulledCount(), 0);

    // One held back for a local change is not taken as known: it arrives once the change is gone.
    server().switches().setClock([] { return qint64(1'767'000'000'124'000'001); });
    putCloudDoc(QStringLiteral("customers/c2"), { { "name", QStringLiteral("Baraka B.") }, { "updatedAt", now() } });
    // Only the row's status is changed and nothing is queued, so this shows that sync_status alone
    // is enough to hold the cloud's version back.
    d.run([](Connection& c) {
        c.execute(QStringLiteral("UPDATE customers SET sync_status = 'pending_update' WHERE id = 'c2'"));
    });
    d.sync();
    EXPECT_EQ(text(d, QStringLiteral("SELECT name FROM customers WHERE id = 'c2'")), "Baraka");
    d.run([](Connection& c) {
        c.execute(QStringLiteral("UPDATE customers SET sync_status = 'synced' WHERE id = 'c2'"));
    });
    // The document has not changed since the last pass. It can arrive now only if that pass did
    // not record the version it held back as done.
    d.sync();
    EXPECT_EQ(text(d, QStringLiteral("SELECT name FROM customers WHERE id = 'c2'")), "Baraka B.");

    // An account whose balance waits for a transaction still to push is held back the same way.
    server().switches().setClock([] { return qint64(1'767'000'000'125'000'001); });
    putCloudDoc(QStringLiteral("cash_accounts/till"),
        { { "name", QStringLiteral("Till") }, { "type", QStringLiteral("cash") }, { "balance", 500.0 },
            { "updatedAt", now() } });
    addTransaction(d, transaction(QStringLiteral("t1"), QStringLiteral("deposit"), 40, {},
                          QStringLiteral("till")),
        business());
    holdQueue(d);
    d.sync();
    const QString till = QStringLiteral("SELECT balance FROM cash_accounts WHERE id = 'till'");
    // Checks only that the cloud's 500 has not landed, not which balance the device shows
    // meanwhile.
    EXPECT_NE(number(d, till), 500.0);
    // Removing the queue entry is the only change before the next pass, so the waiting transaction
    // was what kept the balance back.
    d.run([](Connection& c) { c.execute(QStringLiteral("DELETE FROM sync_queue")); });
    d.sync();
    EXPECT_EQ(number(d, till), 500.0);
    server().switches().setClock({});
}

// Stock counts as the member's own when it is assigned to their member id (i1) or to their sign-in
// uid (i2); i3 belongs to someone else and must stay out.
TEST_F(SyncPullTest, AMemberLimitedToOwnRecordsPullsOnlyTheirStock)
{
    for (const auto& [id, assignee] : std::vector<std::pair<QString, QString>> {
             { "i1", "m1" }, { "i2", "self" }, { "i3", "someone" } }) {
        // "self" stands for the device's uid, which is known only at run time.
        putCloudDoc(QStringLiteral("inventory_items/") + id,
            { { "name", id }, { "assignedToUserId", assignee == "self" ? device().uid() : assignee },
                { "updatedAt", now() } });
    }
    Device& d = device();
    SyncServiceConfig config;
    config.pullScope.teamMembers = false;
    config.scopedMemberId = QStringLiteral("m1");
    config.ownUid = d.uid();
    d.startEngine(business(), config);
    EXPECT_EQ(text(d, QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM "
                                     "inventory_items ORDER BY id)")),
        QStringLiteral("i1,i2"));
    // The scope is stored so that a later pull can notice a change: a mark made while reading only
    // m1's stock says nothing about the rest.
    EXPECT_EQ(d.preferences().getString(SyncPull::inventoryScopeKey(business())),
        std::optional<QString>(QStringLiteral("member:m1")));

    // The scope widens: the next stock pull starts over from 0.
    SyncService& wide = d.startEngine(business());
    EXPECT_EQ(wide.state(), SyncState::idle) << wide.lastError().value_or(QString()).toStdString();
    EXPECT_EQ(count(d, QStringLiteral("inventory_items")), 3);
}

TEST_F(SyncPullTest, NothingIsPulledUntilTheRightsAreKnown)
{
    putCloudDoc(QStringLiteral("customers/c1"),
        { { "name", QStringLiteral("Asha") }, { "updatedAt", now() } });
    Device& d = device();
    saveExpense(d, expense(QStringLiteral("x1"), 5), business());
    SyncServiceConfig config;
    config.permissionsLoaded = false;
    d.startEngine(business(), config);
    // Only the pull waits for the rights. The expense saved here is still pushed, so the queue
    // empties while no customer comes down.
    EXPECT_TRUE(queueRows(d).empty());
    EXPECT_EQ(count(d, QStringLiteral("customers")), 0);
}

TEST(SyncPullScopeTest, AMembersScopeFollowsTheirPermissions)
{
    // One member and the scope expected for them. The expected flags are listed by position, so
    // they depend on the order of the fields in SyncPullScope.
    struct Case {
        TeamRole role;
        PermissionSet custom;
        SyncPullScope expected;
    };
    // The custom role holding only createSale must get the same scope as the cashier, and
    // manageTeam alone opens nothing, just like no permission at all.
    const std::vector<Case> cases {
        { TeamRole::custom, {}, SyncPullScope::none() },
        // A till takes sales into accounts it knows by name only, and reads no debt.
        { TeamRole::custom, { AppPermission::createSale },
            { true, true, false, true, false, false, true, false, false } },
        { TeamRole::cashier, {}, { true, true, false, true, false, false, true, false, false } },
        { TeamRole::stockClerk, {}, { false, false, false, true, false, false, false, false, false } },
        { TeamRole::accountant, {}, { true, true, true, true, true, false, true, true, true } },
        { TeamRole::custom, { AppPermission::writeOffDebt },
            { false, false, false, false, true, false, false, false, false } },
        { TeamRole::custom, { AppPermission::viewCashFlow, AppPermission::manageExpenses },
            { false, false, true, false, false, false, true, true, true } },
        { TeamRole::custom, { AppPermission::manageTeam }, SyncPullScope::none() },
    };
    for (const Case& k : cases) {
        TeamMember::Fields f;
        f.id = QStringLiteral("m1");
        f.role = k.role;
        // Left empty for the built-in roles, whose scope must then come from the role itself.
        f.customPermissions = k.custom;
        EXPECT_EQ(SyncPullScope::forMember(TeamMember(f)), k.expected);
    }
    TeamMember::Fields own;
    own.id = QStringLiteral("m1");
    own.role = TeamRole::custom;
    own.dataScope = DataScope::own;
    // Limited to own records and without the right to view inventory, the member is scoped to
    // their id.
    EXPECT_EQ(scopedMemberIdFor(TeamMember(own)), std::optional<QString>(QStringLiteral("m1")));
    own.customPermissions = { AppPermission::viewInventory };
    // viewInventory lifts the limit even though dataScope is still own, so no member id is
    // returned.
    EXPECT_FALSE(scopedMemberIdFor(TeamMember(own)));
}

} // namespace
} // namespace kivora::testing

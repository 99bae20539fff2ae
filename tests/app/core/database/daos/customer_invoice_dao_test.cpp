/*
 * Tests the customer and invoice DAOs on a real database: lookups, partial updates, sync marks,
 * line replacement and watched lists. Most tests write rows through the DAO and read them back by
 * id, with decoys that differ in one respect, such as the business, a deleted flag or a date, so
 * that each condition of a query is put to the test. The shared customer lists are updated after a
 * write instead of being built anew, so after each change they are compared with a plain query
 * that serves as the reference. The watch tests record a stream, write, and call settle() before
 * reading its newest list.
 */
#include "dao_fixture.h"
#include "dao_rows.h"

#include "core/database/daos/customer_dao.h"
#include "core/database/daos/dao_support.h"
#include "core/database/daos/invoice_dao.h"

#include <QDateTime>

#include <functional>

using namespace kivora;
using namespace kivora::testing;

namespace {

// byId() returns an empty optional for an unknown id, but a soft-deleted row is still found, which
// the deletion tests use to look at its columns.
class CustomerDaoTest : public DaoTest {
protected:
    CustomerDao& dao() { return db().customerDao(); }
    std::optional<CustomersTableData> byId(const char* id)
    {
        CustomerDao* d = &dao();
        return run([d, id](Connection& c) { return d->getById(c, rows::s(id)); });
    }
};

TEST_F(CustomerDaoTest, FindByPhoneMatchesExactTextOfOneBusiness)
{
    CustomerDao* d = &dao();
    run([d](Connection& c) {
        // Saved first but with time 20 against 10 for the next one, so a lookup that just took
        // rows in storage order would give the wrong customer.
        d->upsert(c, rows::customer("later", kShop, "Asha B", "0712345678", 20));
        d->upsert(c, rows::customer("first", kShop, "Asha A", "0712345678", 10));
        // With time 5 this would win over both live customers if deleted rows were not skipped.
        auto gone = rows::customer("gone", kShop, "Asha old", "0712345678", 5);
        gone.isDeleted = qint64(1);
        d->upsert(c, gone);
        // The number is compared as text: a search for 0712000111 must not find 255712000111,
        // though both end in the same digits.
        d->upsert(c, rows::customer("intl", kShop, "Baraka", "255712000111", 1));
        // The leading space is part of the stored text, so the number without it does not match.
        d->upsert(c, rows::customer("spaced", kShop, "Chausiku", " 0712000222", 1));
        d->upsert(c, rows::customer("kiosk", kKiosk, "Dotto", "0712999999", 1));
    });
    // A null expected id means that no customer may be found.
    struct Case {
        const char* business;
        const char* phone;
        const char* expected;
    };
    const Case cases[] = {
        // Two live customers share the number: the one saved first, every time.
        { kShop, "0712345678", "first" },
        { kShop, "0712000111", nullptr },
        { kShop, "255712000111", "intl" },
        { kShop, "0712000222", nullptr },
        { kShop, "0712999999", nullptr },
        { kKiosk, "0712999999", "kiosk" },
        { kKiosk, "0712345678", nullptr },
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.phone);
        const auto found = run([d, t](Connection& c) {
            return d->findByPhone(c, rows::s(t.business), rows::s(t.phone));
        });
        if (t.expected == nullptr) {
            EXPECT_FALSE(found.has_value());
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->id, rows::s(t.expected));
        }
    }
}

TEST_F(CustomerDaoTest, PartialUpdatesTouchOnlyTheirColumns)
{
    CustomerDao* d = &dao();
    run([d](Connection& c) {
        // Version 4, a pending status and server time 77 are values that a fresh row would not
        // have, so a partial update that wrote them would be seen.
        auto r = rows::customer("c1", kShop, "Asha", "0712", 1);
        r.localVersion = qint64(4);
        r.syncStatus = QStringLiteral("pending_update");
        r.serverUpdatedAt = std::optional<qint64>(77);
        d->upsert(c, r);
    });
    const qint64 before = dao::nowMillis();
    run([d](Connection& c) {
        // Called twice with the same amount: the balance is set and not added to, so it ends at
        // 100 and not at 200.
        d->updateBalance(c, QStringLiteral("c1"), 100);
        d->updateBalance(c, QStringLiteral("c1"), 100);
        // An unknown id matches no row and must not fail the call.
        d->updateBalance(c, QStringLiteral("missing"), 5);
    });
    auto r = byId("c1");
    EXPECT_EQ(r->balance, 100);
    EXPECT_EQ(r->syncStatus, QLatin1String("pending_update"));
    EXPECT_EQ(r->localVersion, 4);
    // The time of change does move, although the status and the version do not. The bound was
    // taken just before the update.
    EXPECT_GE(r->updatedAt, before);

    run([d](Connection& c) { d->markSynced(c, QStringLiteral("c1"), 5555); });
    r = byId("c1");
    EXPECT_EQ(r->syncStatus, QLatin1String("synced"));
    EXPECT_EQ(r->serverUpdatedAt, 5555);
    EXPECT_EQ(r->localVersion, 4);

    run([d](Connection& c) { d->softDelete(c, QStringLiteral("c1")); });
    r = byId("c1");
    // The row has to stay in the table after a soft delete, since the deletion still has to be
    // pushed.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->isDeleted, 1);
    EXPECT_EQ(r->syncStatus, QLatin1String("pending_delete"));
    // The server time from the last sync survives the deletion, as do version and balance.
    EXPECT_EQ(r->serverUpdatedAt, 5555);
    EXPECT_EQ(r->localVersion, 4);
    EXPECT_EQ(r->balance, 100);
}

TEST_F(CustomerDaoTest, MarkSyncedLeavesARowEditedAfterThePushedVersionPending)
{
    CustomerDao* d = &dao();
    run([d](Connection& c) {
        auto r = rows::customer("c1", kShop, "Asha", "0712", 1);
        r.localVersion = qint64(3); // edited again while version 2 was being pushed
        r.syncStatus = QStringLiteral("pending_update");
        d->upsert(c, r);
    });
    // pushed is the version that was sent, marked is what markSynced() should return, and status
    // is what the row should hold afterwards.
    struct Case {
        qint64 pushed;
        bool marked;
        const char* status;
    };
    // The order counts: version 2 is refused and leaves the row pending at version 3, so the same
    // row can then be marked with the matching version. The other way round the first case would
    // find it synced already.
    for (const Case& c : { Case { 2, false, "pending_update" }, Case { 3, true, "synced" } }) {
        SCOPED_TRACE(c.pushed);
        EXPECT_EQ(run([d, c](Connection& conn) {
            return d->markSynced(conn, QStringLiteral("c1"), 10 + c.pushed, c.pushed);
        }),
            c.marked);
        EXPECT_EQ(byId("c1")->syncStatus, QLatin1String(c.status));
    }
    // The server time is 10 plus the pushed version, so 13 comes from the accepted mark; the
    // refused one would have written 12.
    EXPECT_EQ(byId("c1")->serverUpdatedAt, 13);
}

TEST_F(CustomerDaoTest, UpsertKeepsColumnsTheHolderLacks)
{
    CustomerDao* d = &dao();
    run([d](Connection& c) {
        auto r = rows::customer("c1", kShop, "Asha", "0712", 1);
        r.balance = 900.0;
        r.email = QStringLiteral("asha@example.com");
        d->upsert(c, r);
        // Has no balance and no email. An upsert that replaced the whole row would lose the 900
        // and the address.
        CustomersTableCompanion rename = rows::customer("c1", kShop, "Asha Juma", "0712", 1);
        d->upsert(c, rename);
    });
    const auto r = byId("c1");
    EXPECT_EQ(r->name, QLatin1String("Asha Juma"));
    EXPECT_EQ(r->balance, 900);
    EXPECT_EQ(r->email, QLatin1String("asha@example.com"));
}

TEST_F(CustomerDaoTest, WatchAllListsLiveCustomersOfTheBusinessByName)
{
    CustomerDao* d = &dao();
    run([d](Connection& c) {
        d->upsert(c, rows::customer("z", kShop, "Zawadi", "1"));
        d->upsert(c, rows::customer("a", kShop, "Amani", "2"));
        d->upsert(c, rows::customer("k", kKiosk, "Baraka", "3"));
    });
    auto watched = record(dao().watchAll(QString::fromLatin1(kShop)));
    ASSERT_EQ(watched.last().size(), 2u);
    // Zawadi was saved first, yet Amani leads: the list goes by name and not by storage order. The
    // kiosk's customer is not in it.
    EXPECT_EQ(watched.last()[0].id, QLatin1String("a"));
    EXPECT_EQ(watched.last()[1].id, QLatin1String("z"));
    run([d](Connection& c) { d->softDelete(c, QStringLiteral("a")); });
    // The soft delete has to reach the open stream without a new call to watchAll().
    settle();
    ASSERT_EQ(watched.last().size(), 1u);
    EXPECT_EQ(watched.last()[0].id, QLatin1String("z"));
}

// The shared lists re-read after a write keep each unchanged row's object; what they show must
// still be exactly a fresh read in name order (same names by save order), after every kind of
// change, also those that move a row, take it out of the member's list or reuse its rowid.
TEST_F(CustomerDaoTest, SharedListsAreAFreshReadInNameOrderAfterEveryChange)
{
    CustomerDao* d = &dao();
    // Returns a function that holds its own copy of the row, so the rows can be described here and
    // written later inside one run(). Without an assignee the column gets an empty text.
    const auto add = [d](const char* id, const char* business, const char* name,
                         const char* creator, const char* assignee = "") {
        auto row = rows::customer(id, business, name, "07");
        row.createdBy = rows::s(creator);
        row.assignedToUserId = rows::s(assignee);
        return [d, row](Connection& c) { d->upsert(c, row); };
    };
    const auto setup = std::vector<std::function<void(Connection&)>> {
        add("a", kShop, "Amina", "m"),
        add("b", kShop, "Baraka", "o", "m"),
        add("c", kShop, "Chausiku", "o"),
        add("d1", kShop, "Dotto", "m"),
        add("d2", kShop, "Dotto", "o", "m"),
        add("e", kShop, "\u00c9mile", "m"),
        // Code point order, as SQLite compares the stored UTF-8: U+FF21 before U+1F600,
        // although UTF-16 puts the surrogates of U+1F600 first.
        add("wide", kShop, "\uff21li", "m"),
        add("emoji", kShop, "\U0001F600 shop", "m"),
        add("k", kKiosk, "Amina", "m"),
        add("x", kShop, "Ally", "m"),
    };
    run([setup](Connection& c) {
        for (const auto& f : setup)
            f(c);
    });
    // x is created by the member and named Ally, so it would come first in both lists if the
    // deleted flag were ignored.
    exec(QStringLiteral("UPDATE customers SET is_deleted = 1 WHERE id = 'x'"));

    const QString shop = QString::fromLatin1(kShop);
    const QString member = QStringLiteral("m");
    // Both streams stay open through all the steps below, so later lists build on earlier ones and
    // a mistake in one step can still show in a following one.
    auto mine = record(d->watchVisibleToShared(shop, member));
    auto all = record(d->watchAllShared(shop));
    const CustomersTableTable* table = &d->customersTable();
    // The reference: a plain select that decodes all its rows anew. The caller's condition gets
    // the deleted filter and the order by name and rowid added to it.
    const auto fresh = [&](const char* where, const SqlValues& binds) {
        return run([table, where, binds](Connection& c) {
            return c.select(*table,
                QLatin1String(where) + QLatin1String(" AND is_deleted = 0 ORDER BY name, rowid"),
                binds);
        });
    };
    // Compares both shared lists with the reference, row by row and with all columns, and then the
    // plain visibleTo() read as well. The step name is in the trace, because the same checks run
    // after many changes.
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const auto expectRows = [](const SharedCustomerRows& got,
                                    const std::vector<CustomersTableData>& want) {
            // Stops this helper when the sizes differ, since the loop would otherwise read past
            // the end of the shorter list.
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(*got[i], want[i]) << i << " " << want[i].id.toStdString();
        };
        const auto minePlain = fresh(
            "WHERE business_id = ?1 AND (created_by = ?2 OR assigned_to_user_id = ?2)",
            { shop, member });
        expectRows(mine.last(), minePlain);
        expectRows(all.last(), fresh("WHERE business_id = ?", { shop }));
        const auto plain = run([d, shop, member](Connection& c) { return d->visibleTo(c, shop, member); });
        EXPECT_EQ(plain, minePlain);
    };
    check("first read");
    // a, b, d1, d2, e, wide and emoji are the member's: created by or assigned to m. c belongs to
    // o alone, k to the kiosk, and x is deleted.
    ASSERT_EQ(mine.last().size(), 7u);
    EXPECT_EQ(mine.last()[5]->id, QLatin1String("wide"));
    EXPECT_EQ(mine.last()[6]->id, QLatin1String("emoji"));

    struct Step {
        const char* name;
        const char* sql;
    };
    // The steps run in order, each on the state left by those before it. Some create equal names
    // on purpose: the new Dotto must follow d2, and e renamed to Chausiku must follow c, because c
    // was saved earlier. Others move a row across the list, such as wide, which goes from behind
    // the ASCII names to the front as Ali.
    const Step steps[] = {
        { "a balance", "UPDATE customers SET balance = 250 WHERE id = 'a'" },
        { "a rename that moves the row last", "UPDATE customers SET name = 'Zuhura' WHERE id = 'a'" },
        { "an assignment changed away", "UPDATE customers SET assigned_to_user_id = 'o' WHERE id = 'b'" },
        { "an assignment given", "UPDATE customers SET assigned_to_user_id = 'm' WHERE id = 'c'" },
        { "a deleted customer", "UPDATE customers SET is_deleted = 1 WHERE id = 'd1'" },
        { "a new customer", "INSERT INTO customers (id, business_id, name, phone, created_by, "
                            "created_at, updated_at) VALUES ('n', 'biz-shop', 'Dotto', '07', 'm', 1, 1)" },
        { "a rename onto another name", "UPDATE customers SET name = 'Chausiku' WHERE id = 'e'" },
        // The newest row gone and another saved: SQLite gives it the same rowid.
        { "a removed row", "DELETE FROM customers WHERE id = 'n'" },
        { "its rowid reused", "INSERT INTO customers (id, business_id, name, phone, created_by, "
                              "created_at, updated_at) VALUES ('p', 'biz-shop', 'Baraka', '07', 'm', 1, 1)" },
        { "a change of another business", "UPDATE customers SET name = 'Aaron' WHERE id = 'k'" },
        { "tags only", "UPDATE customers SET tags = '[\"vip\"]' WHERE id = 'c'" },
        { "a letter past ASCII", "UPDATE customers SET name = '\uff21l\u0131' WHERE id = 'wide'" },
        { "back to ASCII", "UPDATE customers SET name = 'Ali' WHERE id = 'wide'" },
    };
    for (const Step& step : steps) {
        // A copy of the list, which keeps the old row objects alive, so that a new object cannot
        // turn up at the address of an old one.
        const SharedCustomerRows before = mine.last();
        exec(QString::fromUtf8(step.sql));
        settle();
        check(step.name);
        if (&step == &steps[0]) {
            // Only the changed row was decoded again.
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(before[i] == mine.last()[i], before[i]->id != QLatin1String("a")) << i;
        }
    }
}

// After a write the member's list reads only the rows the write touched; writes that such a
// log could miss (a REPLACE, another connection, a VACUUM, a rollback, more changes than it
// keeps) must still leave the list a fresh read.
TEST_F(CustomerDaoTest, AMembersSharedListFollowsWritesTheChangeLogCouldMiss)
{
    // As in the test before, a plain select is the reference and the stream stays open across all
    // the steps, so the list meets each write with what the earlier steps left it.
    CustomerDao* d = &dao();
    const QString shop = QString::fromLatin1(kShop);
    const QString member = QStringLiteral("m");
    const auto customer = [](const QString& id, const char* name, const char* creator,
                              const char* assignee = "") {
        // The id is set afterwards because the helper takes it as a QString, for numbered ids such
        // as c17.
        auto row = rows::customer("", kShop, name, "07");
        row.id = id;
        row.createdBy = rows::s(creator);
        row.assignedToUserId = rows::s(assignee);
        return row;
    };
    run([d, customer](Connection& c) {
        // Six entries with Amani twice, repeated over 30 rows, give many equal names, so the order
        // by rowid counts throughout. Rows whose number divides by 3 are created by o, and those
        // whose number divides by 5 are assigned to m. So c3 is outside the member's list, while
        // c15, created by o but assigned to m, is in it.
        const char* names[] = { "Neema", "Amani", "Juma", "Amani", "Zawadi", "Baraka" };
        for (int i = 0; i < 30; ++i)
            d->upsert(c, customer(QStringLiteral("c%1").arg(i), names[i % 6], i % 3 ? "m" : "o",
                             i % 5 ? "" : "m"));
    });
    // The first list is read before any of the steps, so what follows is a change to an existing
    // list.
    auto mine = record(d->watchVisibleToShared(shop, member));
    const CustomersTableTable* table = &d->customersTable();
    const QString path = db().filePath();

    struct Step {
        const char* name;
        std::function<void()> write;
    };
    // Each write is one that a record of changed rows can get wrong. The pulled profile names o as
    // creator and no assignee for c5, which m had created and was assigned to. The id change
    // removes the old c4 as a side effect of writing c7. The new rowid puts c10 behind the others
    // named Zawadi without changing a column.
    const Step steps[] = {
        { "a pulled new customer", [&] { run([d, customer](Connection& c) { d->upsert(c, customer(QStringLiteral("p1"), "Amani", "o", "m")); }); } },
        { "a pulled profile that takes the assignment away",
            [&] { run([d, customer](Connection& c) { d->upsertProfile(c, customer(QStringLiteral("c5"), "Amani", "o")); }); } },
        { "a REPLACE of a row by its id", [&] {
             // REPLACE deletes the old c1 and inserts a new row with a new rowid. SQLite's update
             // hook does not report that delete, so the old rowid may vanish unannounced.
             exec(QStringLiteral("REPLACE INTO customers (id, business_id, name, phone, created_by, "
                                 "created_at, updated_at) VALUES ('c1', 'biz-shop', 'Zuhura', '07', 'm', 1, 1)"));
         } },
        { "a REPLACE that hands the row to another", [&] {
             // c2 was created by m and now belongs to o, so it has to leave the list although a
             // row with its id still exists.
             exec(QStringLiteral("REPLACE INTO customers (id, business_id, name, phone, created_by, "
                                 "created_at, updated_at) VALUES ('c2', 'biz-shop', 'Juma', '07', 'o', 1, 1)"));
         } },
        { "an id changed onto another's", [&] { exec(QStringLiteral("UPDATE OR REPLACE customers SET id = 'c4' WHERE id = 'c7'")); } },
        { "a row moved to another rowid", [&] { exec(QStringLiteral("UPDATE customers SET rowid = 1000 WHERE id = 'c10'")); } },
        { "a write on another connection, then one here", [&] {
             // Changes the file by its path and not through the database under test. The list must
             // show Aaron for c8 after the write that follows, although that one touches only c10.
             RawFile::exec(path, QStringLiteral("UPDATE customers SET name = 'Aaron' WHERE id = 'c8'"));
             exec(QStringLiteral("UPDATE customers SET balance = 5 WHERE id = 'c10'"));
         } },
        { "a VACUUM after deletes, then a write", [&] {
             // The deletes leave gaps in the rowids, and VACUUM may renumber the rowids of a table
             // without an INTEGER PRIMARY KEY. A rowid remembered from before may then stand for
             // another customer.
             exec(QStringLiteral("DELETE FROM customers WHERE id IN ('c0', 'c11')"));
             exec(QStringLiteral("VACUUM"));
             exec(QStringLiteral("UPDATE customers SET name = 'Baraka' WHERE id = 'c13'"));
         } },
        { "a rename rolled back, then a write", [&] {
             exec(QStringLiteral("BEGIN"));
             // The re-read below picks up the name Aaa while it is not yet committed. After the
             // ROLLBACK the list must go back to the old name, even though the next write is to
             // c16 and not to c14.
             exec(QStringLiteral("UPDATE customers SET name = 'Aaa' WHERE id = 'c14'"));
             settle(); // re-read inside the transaction
             exec(QStringLiteral("ROLLBACK"));
             exec(QStringLiteral("UPDATE customers SET balance = 7 WHERE id = 'c16'"));
         } },
        { "more changes than the log keeps", [&] {
             run([](Connection& c) {
                 c.transaction([](Connection& t) {
                     // The first change is the one the log no longer holds.
                     t.execute(QStringLiteral("UPDATE customers SET name = 'Aziza' WHERE id = 'c19'"));
                     // Three thousand updates of one row push out older entries. The rename of c19
                     // must still show, so a list that trusted the remaining entries alone would
                     // be wrong.
                     for (int i = 0; i < 3000; ++i)
                         t.execute(QStringLiteral("UPDATE customers SET balance = balance + 1 WHERE id = 'c17'"));
                     return true;
                 });
             });
         } },
        { "after the overrun", [&] { exec(QStringLiteral("UPDATE customers SET name = 'Neema' WHERE id = 'c20'")); } },
        { "every row deleted and one saved", [&] {
             // An emptied table starts again at rowid 1 when the next row is saved, so n1 takes a
             // rowid that belonged to another customer before.
             exec(QStringLiteral("DELETE FROM customers"));
             run([d, customer](Connection& c) { d->upsert(c, customer(QStringLiteral("n1"), "Rehema", "m")); });
         } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        settle();
        // Read after settle(), so the list and the reference look at the same state of the table.
        const auto want = run([table, shop, member](Connection& c) {
            return c.select(*table,
                QStringLiteral("WHERE business_id = ?1 AND (created_by = ?2 OR assigned_to_user_id = ?2) "
                               "AND is_deleted = 0 ORDER BY name, rowid"),
                { shop, member });
        });
        const SharedCustomerRows& got = mine.last();
        // A size mismatch ends the test at once: the rows could not be paired, and later steps
        // would start from a wrong list.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(*got[i], want[i]) << i << " " << want[i].id.toStdString();
    }
}

// lineIds() returns the ids in the order in which the DAO gives the lines, so comparing them
// checks the order as well as the content.
class InvoiceDaoTest : public DaoTest {
protected:
    InvoiceDao& dao() { return db().invoiceDao(); }
    std::optional<InvoicesTableData> byId(const char* id)
    {
        InvoiceDao* d = &dao();
        return run([d, id](Connection& c) { return d->getById(c, rows::s(id)); });
    }
    std::vector<QString> lineIds(const char* invoiceId)
    {
        InvoiceDao* d = &dao();
        const auto lines = run(
            [d, invoiceId](Connection& c) { return d->getItemsForInvoice(c, rows::s(invoiceId)); });
        std::vector<QString> ids;
        for (const auto& l : lines) {
            ids.push_back(l.id);
        }
        return ids;
    }
};

TEST_F(InvoiceDaoTest, GetByInvoiceNumberTakesTheOldestLiveMatchOfTheBusiness)
{
    InvoiceDao* d = &dao();
    run([d](Connection& c) {
        // Saved before a-second with the same time 20, so a query without a second sort key could
        // return this one.
        d->upsert(c, rows::invoice("b-second", kShop, "INV-7", "", "unpaid", 20));
        d->upsert(c, rows::invoice("a-second", kShop, "INV-7", "", "unpaid", 20));
        d->upsert(c, rows::invoice("third", kShop, "INV-7", "", "unpaid", 30));
        // Time 1 makes this the oldest of the shop's invoices with the number, so only its deleted
        // flag keeps it from being chosen.
        auto gone = rows::invoice("gone", kShop, "INV-7", "", "unpaid", 1);
        gone.isDeleted = qint64(1);
        d->upsert(c, gone);
        // Time 0 is older still; here only the business rules it out.
        d->upsert(c, rows::invoice("kiosk", kKiosk, "INV-7", "", "unpaid", 0));
    });
    auto find = [&](const char* business, const char* number) {
        return run([d, business, number](Connection& c) {
            return d->getByInvoiceNumber(c, rows::s(business), rows::s(number));
        });
    };
    // Same creation time: the id decides, so the answer does not depend on storage order.
    EXPECT_EQ(find(kShop, "INV-7")->id, QLatin1String("a-second"));
    EXPECT_EQ(find(kKiosk, "INV-7")->id, QLatin1String("kiosk"));
    EXPECT_FALSE(find(kShop, "INV-8").has_value());
}

TEST_F(InvoiceDaoTest, ReplaceItemsRewritesTheLinesInOrder)
{
    InvoiceDao* d = &dao();
    run([d](Connection& c) {
        d->upsert(c, rows::invoice("i1", kShop, "INV-1"));
        d->upsert(c, rows::invoice("i2", kShop, "INV-2"));
        d->replaceItems(
            c, QStringLiteral("i1"), { rows::line("old-1", "i1"), rows::line("old-2", "i1") });
        // A second invoice with a line of its own, to show that replacing the lines of i1 leaves
        // other invoices alone.
        d->replaceItems(c, QStringLiteral("i2"), { rows::line("other", "i2") });
        d->replaceItems(c, QStringLiteral("i1"),
            { rows::line("n3", "i1"), rows::line("n1", "i1"), rows::line("n2", "i1") });
    });
    // The order is the one in which the lines were passed in, not that of their ids, and old-1 and
    // old-2 are gone.
    EXPECT_EQ(lineIds("i1"), (std::vector<QString> { "n3", "n1", "n2" }));
    EXPECT_EQ(lineIds("i2"), (std::vector<QString> { "other" }));

    // An empty list is a valid replacement and removes all the lines.
    run([d](Connection& c) { d->replaceItems(c, QStringLiteral("i1"), {}); });
    EXPECT_TRUE(lineIds("i1").empty());
}

TEST_F(InvoiceDaoTest, FailedReplaceInsideATransactionKeepsTheOldLines)
{
    InvoiceDao* d = &dao();
    run([d](Connection& c) {
        d->upsert(c, rows::invoice("i1", kShop, "INV-1"));
        d->replaceItems(c, QStringLiteral("i1"), { rows::line("keep", "i1") });
    });
    // The repeated id makes the second insert fail after the old line has been removed. Only the
    // surrounding transaction brings that line back, so callers need one around replaceItems() to
    // keep the old lines on failure.
    EXPECT_ANY_THROW(tx([d](Connection& c) {
        d->replaceItems(
            c, QStringLiteral("i1"), { rows::line("dup", "i1"), rows::line("dup", "i1") });
    }));
    EXPECT_EQ(lineIds("i1"), (std::vector<QString> { "keep" }));
}

TEST_F(InvoiceDaoTest, SoftDeleteKeepsTheLines)
{
    InvoiceDao* d = &dao();
    run([d](Connection& c) {
        d->upsert(c, rows::invoice("i1", kShop, "INV-1"));
        d->replaceItems(c, QStringLiteral("i1"), { rows::line("l1", "i1") });
        d->softDelete(c, QStringLiteral("i1"));
    });
    EXPECT_EQ(byId("i1")->isDeleted, 1);
    EXPECT_EQ(byId("i1")->syncStatus, QLatin1String("pending_delete"));
    // The lines remain readable under a deleted invoice, since only the invoice row is marked.
    EXPECT_EQ(lineIds("i1"), (std::vector<QString> { "l1" }));
}

TEST_F(InvoiceDaoTest, LastServiceBillingTakesTheLatestLiveInvoiceOfTheCustomer)
{
    InvoiceDao* d = &dao();
    run([d](Connection& c) {
        // Only march and may qualify. June is deleted, July belongs to another customer and August
        // to another business. All three are later than May, so dropping any one condition would
        // change the answer.
        auto march = rows::invoice("march", kShop, "INV-1");
        march.date = QStringLiteral("2024-03-01");
        auto may = rows::invoice("may", kShop, "INV-2");
        may.date = QStringLiteral("2024-05-01");
        auto june = rows::invoice("june-deleted", kShop, "INV-3");
        june.date = QStringLiteral("2024-06-01");
        june.isDeleted = qint64(1);
        auto july = rows::invoice("july-other", kShop, "INV-4");
        july.date = QStringLiteral("2024-07-01");
        july.customerId = QStringLiteral("cust-2");
        auto kiosk = rows::invoice("kiosk", kKiosk, "INV-5");
        kiosk.date = QStringLiteral("2024-08-01");
        for (const auto& i : { march, may, june, july, kiosk }) {
            d->upsert(c, i);
        }
        d->replaceItems(c, QStringLiteral("march"), { rows::line("l1", "march", "svc", 1) });
        // The matching line is the second one of the invoice, and the quantity 3 must come from it
        // and not from the line of the other service.
        d->replaceItems(c, QStringLiteral("may"),
            { rows::line("l2", "may", "other"), rows::line("l3", "may", "svc", 3) });
        d->replaceItems(
            c, QStringLiteral("june-deleted"), { rows::line("l4", "june-deleted", "svc", 9) });
        d->replaceItems(
            c, QStringLiteral("july-other"), { rows::line("l5", "july-other", "svc", 8) });
        d->replaceItems(c, QStringLiteral("kiosk"), { rows::line("l6", "kiosk", "svc", 7) });
    });
    const auto found = run([d](Connection& c) {
        return d->getLastServiceBilling(
            c, QString::fromLatin1(kShop), QStringLiteral("cust-1"), QStringLiteral("svc"));
    });
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->date, QLatin1String("2024-05-01"));
    // The quantities 1, 3, 9, 8 and 7 differ between the invoices, so a wrong pick shows here as
    // well as in the date.
    EXPECT_EQ(found->quantity, 3);
    const auto none = run([d](Connection& c) {
        return d->getLastServiceBilling(
            c, QString::fromLatin1(kShop), QStringLiteral("cust-1"), QStringLiteral("nothing"));
    });
    // A service that was never billed gives an empty optional.
    EXPECT_FALSE(none.has_value());
}

TEST_F(InvoiceDaoTest, ConflictKeepsUpdatedAtAndSyncedSetsIt)
{
    InvoiceDao* d = &dao();
    run([d](Connection& c) {
        d->upsert(c, rows::invoice("i1", kShop, "INV-1", "", "unpaid", 10));
        d->markConflict(c, QStringLiteral("i1"));
    });
    EXPECT_EQ(byId("i1")->syncStatus, QLatin1String("conflict"));
    // A conflict is a mark on the row and not a change to it, so the time stays at the 10 it was
    // saved with.
    EXPECT_EQ(byId("i1")->updatedAt, 10);
    const qint64 before = dao::nowMillis();
    run([d](Connection& c) { d->markSynced(c, QStringLiteral("i1"), 99); });
    EXPECT_EQ(byId("i1")->syncStatus, QLatin1String("synced"));
    // Marking as synced does set the time of change, to a moment not before the one noted above.
    EXPECT_GE(byId("i1")->updatedAt, before);
}

TEST_F(InvoiceDaoTest, CommittedReturnsAddUpAndLeaveTheSyncState)
{
    InvoiceDao* d = &dao();
    run([d](Connection& c) {
        auto i = rows::invoice("i1", kShop, "INV-1");
        i.syncStatus = QStringLiteral("synced");
        d->upsert(c, i);
        // Two returns of 500 against one invoice: the amounts add up to 1000, while the credit
        // note number is overwritten, so CN-2 remains.
        d->applyCommittedReturn(c, QStringLiteral("i1"), QStringLiteral("CN-1"), 500);
        d->applyCommittedReturn(c, QStringLiteral("i1"), QStringLiteral("CN-2"), 500);
        // An unknown invoice is passed over; no row is made for it, as the last check shows.
        d->applyCommittedReturn(c, QStringLiteral("missing"), QStringLiteral("CN-3"), 500);
    });
    const auto r = byId("i1");
    EXPECT_EQ(r->returnedAmount, 1000);
    EXPECT_EQ(r->hasReturn, 1);
    EXPECT_EQ(r->creditNoteNumber, QLatin1String("CN-2"));
    // The return does not mark the invoice for pushing: it stays synced at version 1.
    EXPECT_EQ(r->syncStatus, QLatin1String("synced"));
    EXPECT_EQ(r->localVersion, 1);
    EXPECT_FALSE(byId("missing").has_value());
}

TEST_F(InvoiceDaoTest, WatchOverdueListsOpenInvoicesDueBeforeTheStreamStarted)
{
    // Worked out at run time, because a fixed date could not lie just ahead of the clock. It is
    // written to the millisecond, so an invoice due in 60 seconds must not count as overdue just
    // because its date is today.
    const QString minuteAhead
        = QDateTime::currentDateTime().addSecs(60).toString(Qt::ISODateWithMs);
    InvoiceDao* d = &dao();
    run([d, minuteAhead](Connection& c) {
        // The four overdue ones cover the open statuses unpaid, partial, sent and pending, and due
        // dates as a plain date, with a time, and with a time in UTC. They are not saved in the
        // order of their due dates.
        d->upsert(c, rows::invoice("late-b", kShop, "INV-1", "2024-05-01", "unpaid"));
        d->upsert(c, rows::invoice("late-a", kShop, "INV-2", "2024-01-15T09:30:00", "partial"));
        d->upsert(c, rows::invoice("late-z", kShop, "INV-3", "2024-06-01T00:00:00Z", "sent"));
        d->upsert(c, rows::invoice("late-p", kShop, "INV-4", "2024-07-01", "pending"));
        // Paid, cancelled and draft invoices are never overdue, although this due date has passed.
        d->upsert(c, rows::invoice("paid", kShop, "INV-5", "2024-01-01", "paid"));
        d->upsert(c, rows::invoice("cancelled", kShop, "INV-6", "2024-01-01", "cancelled"));
        d->upsert(c, rows::invoice("draft", kShop, "INV-7", "2024-01-01", "draft"));
        // Without a due date, or with a text that is no date, there is nothing to compare, and the
        // invoice is left out instead of being taken as due.
        d->upsert(c, rows::invoice("no-due", kShop, "INV-8", "", "unpaid"));
        d->upsert(c, rows::invoice("garbage", kShop, "INV-9", "soon", "unpaid"));
        d->upsert(c, rows::invoice("future", kShop, "INV-10", "2999-01-01", "unpaid"));
        auto ahead = rows::invoice("minute-ahead", kShop, "INV-11", "", "unpaid");
        ahead.dueDate = minuteAhead;
        d->upsert(c, ahead);
        auto gone = rows::invoice("deleted", kShop, "INV-12", "2024-01-01", "unpaid");
        gone.isDeleted = qint64(1);
        d->upsert(c, gone);
        d->upsert(c, rows::invoice("kiosk", kKiosk, "INV-13", "2024-01-01", "unpaid"));
    });
    auto watched = record(dao().watchOverdue(QString::fromLatin1(kShop)));
    std::vector<QString> ids;
    for (const auto& r : watched.last()) {
        ids.push_back(r.id);
    }
    // Sorted by due date, earliest first: January 15th, May 1st, June 1st and July 1st.
    EXPECT_EQ(ids, (std::vector<QString> { "late-a", "late-b", "late-z", "late-p" }));
}

} // namespace

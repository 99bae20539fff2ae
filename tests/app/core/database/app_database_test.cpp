/*
 * Exercises AppDatabase against a real SQLite file: opening and schema creation, transactions,
 * upserts, failed openings, lock waits and closing. Work reaches the database as a function passed
 * to run() or tx(), which gets the Connection and whose result or exception comes back to the
 * test; the file is opened by the first such call, not by constructing the object. What ends up on
 * disk is checked through RawFile, which takes only the path, so the result does not depend on the
 * AppDatabase under test. Resetting db_ drops the current database object, and the next call works
 * on the same file with a new one.
 */
#include "database_fixture.h"

#include "core/database/app_database_factory.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/database/schema_catalog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sqlite3.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Fills only some of the columns. Those left unset, such as balance and email, are absent from the
// companion, which the upsert test relies on.
CustomersTableCompanion customer(const QString& id, const QString& business = QStringLiteral("b1"))
{
    CustomersTableCompanion c;
    c.id = id;
    c.businessId = business;
    c.name = QStringLiteral("Asha");
    c.phone = QStringLiteral("+255700000001");
    c.createdAt = qint64(1000);
    c.updatedAt = qint64(1000);
    return c;
}

qint64 customerCount(Connection& c)
{
    return c.scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt();
}

} // namespace

class AppDatabaseTest : public DatabaseTest { };

TEST_F(AppDatabaseTest, ConstructionOpensNothing)
{
    // Asking for the tables and DAOs builds objects in memory only, so the file must still not
    // exist afterwards.
    AppDatabase& database = db();
    (void)database.customersTable();
    (void)database.customerDao();
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(AppDatabaseTest, NewFileGetsTheWholeSchema)
{
    // This first run() is what creates the file. The journal mode is asked on the database's own
    // connection, as the next check does for foreign_keys, which SQLite keeps per connection and
    // not in the file.
    const QString mode = run(
        [](Connection& c) { return c.scalar(QStringLiteral("PRAGMA journal_mode")).toText(); });
    EXPECT_EQ(mode, QStringLiteral("wal"));
    EXPECT_EQ(
        run([](Connection& c) { return c.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(); }),
        1);
    EXPECT_EQ(RawFile::userVersion(path()), 21);

    QStringList expectedTables;
    // The expected names come from the schema catalog and are compared as ordered lists, so a
    // missing table, an extra one or a different order fails.
    for (const TableSchema* schema : allTableSchemas()) {
        expectedTables << schema->sqlName();
    }
    EXPECT_EQ(RawFile::tables(path()), expectedTables);
    QStringList expectedIndexes;
    for (const IndexDef& index : allIndexDefinitions()) {
        expectedIndexes << QString::fromLatin1(index.name);
    }
    // Pins the size of the catalog itself: an index dropped from the catalog would vanish from
    // both lists below, and their comparison would still pass.
    EXPECT_EQ(expectedIndexes.size(), 26);
    EXPECT_EQ(RawFile::indexes(path()), expectedIndexes);
    // The business comes first in the key, so two businesses can each hold an account with the
    // same id.
    EXPECT_EQ(RawFile::primaryKey(path(), QStringLiteral("cash_accounts")),
        (QStringList { QStringLiteral("business_id"), QStringLiteral("id") }));
}

TEST_F(AppDatabaseTest, FileAtCurrentVersionRunsOnlyThePragmas)
{
    run([](Connection&) {});
    // Drops the open database, so that the next run() has to go through opening again with the
    // file already at its final version.
    db_.reset();
    // A dropped index stays dropped: no creation or upgrade step runs at version 20.
    RawFile::exec(path(), QStringLiteral("DROP INDEX idx_customers_business"));
    run([](Connection&) {});
    EXPECT_FALSE(RawFile::indexes(path()).contains(QStringLiteral("idx_customers_business")));
    EXPECT_EQ(RawFile::userVersion(path()), 21);
}

TEST_F(AppDatabaseTest, CreatingIndexesTwiceChangesNothing)
{
    run([](Connection&) {});
    const QStringList before = RawFile::indexes(path());
    run([](Connection& c) {
        // All the index statements run again on a file that already has the indexes. One that
        // could not cope with an existing index would throw out of run().
        for (const IndexDef& index : allIndexDefinitions()) {
            c.execute(QString::fromLatin1(index.sql));
        }
    });
    EXPECT_EQ(RawFile::indexes(path()), before);
}

TEST_F(AppDatabaseTest, AccessorsBuildEachObjectOnce)
{
    AppDatabase& database = db();
    // The position in this list matters: the loop below pairs entry i with entry i of the schema
    // catalog, from invoices at 0 to the notification log at 16.
    const std::vector<const TableBase*> all = database.allSchemaEntities();
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(all[0], &database.invoicesTable());
    EXPECT_EQ(all[2], &database.customersTable());
    EXPECT_EQ(all[16], &database.notificationLogTable());
    // Addresses are compared, not contents: a second call must return the same object, and the DAO
    // must use the database's own table object instead of a copy.
    EXPECT_EQ(&database.customersTable(), &database.customersTable());
    EXPECT_EQ(&database.syncQueueDao(), &database.syncQueueDao());
    EXPECT_EQ(&database.customerDao().customersTable(), &database.customersTable());
    EXPECT_EQ(&database.customerDao().attachedDatabase(), &database);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->entityName(), allTableSchemas()[i]->sqlName());
        EXPECT_EQ(all[i]->attachedDatabase(), &database);
        EXPECT_FALSE(all[i]->hasAlias());
    }
}

TEST_F(AppDatabaseTest, TransactionCommitsOrRollsBackAsAWhole)
{
    AppDatabase& database = db();
    const auto& customers = database.customersTable();
    tx([&](Connection& c) { c.insert(customers, customer(QStringLiteral("c1"))); });
    // The exception comes after a successful insert, so c2 has been written inside the transaction
    // and has to be undone. It also has to reach the caller with its own type.
    EXPECT_THROW(tx([&](Connection& c) {
        c.insert(customers, customer(QStringLiteral("c2")));
        throw std::runtime_error("late failure");
    }),
        std::runtime_error);
    // Only c1 from the committed transaction is left.
    EXPECT_EQ(run(customerCount), 1);

    // A failing statement rolls back the statements before it.
    EXPECT_THROW(tx([&](Connection& c) {
        // c3 is valid and goes in; the repeated key c1 then fails. The count must stay 1, so c3 is
        // taken back with it.
        c.insert(customers, customer(QStringLiteral("c3")));
        c.insert(customers, customer(QStringLiteral("c1")));
    }),
        DatabaseException);
    EXPECT_EQ(run(customerCount), 1);
}

TEST_F(AppDatabaseTest, NestedTransactionJoinsTheOpenOne)
{
    AppDatabase& database = db();
    const auto& customers = database.customersTable();
    EXPECT_THROW(tx([&](Connection& c) {
        // The inner transaction ends well, but its insert is not final until the outer one
        // commits. The later throw must remove c1 too, leaving 0 rows.
        c.transaction(
            [&](Connection& inner) { inner.insert(customers, customer(QStringLiteral("c1"))); });
        throw std::runtime_error("outer fails");
    }),
        std::runtime_error);
    EXPECT_EQ(run(customerCount), 0);

    // A caught inner failure undoes only the inner part.
    tx([&](Connection& c) {
        c.insert(customers, customer(QStringLiteral("c1")));
        // The exception is caught inside the outer function, so the outer transaction still
        // commits with c1 in it.
        try {
            c.transaction([&](Connection& inner) {
                inner.insert(customers, customer(QStringLiteral("c2")));
                throw std::runtime_error("inner fails");
            });
        } catch (const std::runtime_error&) {
        }
    });
    // The joined ids show which rows survived as well as how many: had c2 been kept, the text
    // would hold both ids.
    EXPECT_EQ(run([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT group_concat(id) FROM customers")).toText();
    }),
        QStringLiteral("c1"));
}

TEST_F(AppDatabaseTest, UpsertWritesOnlyThePresentColumns)
{
    AppDatabase& database = db();
    const auto& customers = database.customersTable();
    auto first = customer(QStringLiteral("c1"));
    first.balance = 5000.0;
    first.email = QStringLiteral("asha@example.com");
    tx([&](Connection& c) { c.upsert(customers, first); });

    // The second companion has the same id but no balance and no email. Both columns must keep
    // 5000 and the address from the first write, while the name changes.
    auto second = customer(QStringLiteral("c1"));
    second.name = QStringLiteral("Asha M.");
    tx([&](Connection& c) { c.upsert(customers, second); });

    const auto row = run([&](Connection& c) {
        return c.selectOne(customers, QStringLiteral("WHERE id = ?"), { QStringLiteral("c1") });
    });
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->name, QStringLiteral("Asha M."));
    EXPECT_EQ(row->balance, 5000.0);
    EXPECT_EQ(row->email, QStringLiteral("asha@example.com"));
}

TEST_F(AppDatabaseTest, UpsertOnOperationIdKeepsTheQueueRow)
{
    AppDatabase& database = db();
    const auto& queue = database.syncQueueTable();
    // Entries made here share one operation id and differ in payload only, and they carry no id,
    // status or maxAttempts.
    auto entry = [](const QString& payload) {
        SyncQueueTableCompanion e;
        e.operationId = QStringLiteral("op-1");
        e.entityType = QStringLiteral("customer");
        e.entityId = QStringLiteral("c1");
        e.operation = QStringLiteral("create");
        e.payload = payload;
        e.createdAt = qint64(1);
        e.updatedAt = qint64(1);
        e.checksum = QStringLiteral("abc");
        e.localVersion = qint64(1);
        return e;
    };
    // The conflict is looked for on the operation id instead of the primary key, because the entry
    // has no row id to collide with.
    const std::vector<int> target { SyncQueueTableTable::col_operationId };
    tx([&](Connection& c) { c.upsert(queue, entry(QStringLiteral("{}")), target); });
    // Remembered to tell an update from a delete followed by an insert; the latter would give the
    // row a new id.
    const qint64 id = run([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT id FROM sync_queue")).toInt();
    });
    tx([&](Connection& c) { c.upsert(queue, entry(QStringLiteral("{\"a\":1}")), target); });
    const auto rows = run([&](Connection& c) { return c.select(queue); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].payload, QStringLiteral("{\"a\":1}"));
    // Never set by the entries, so the status "pending" and the limit of 5 come from defaults.
    EXPECT_EQ(rows[0].status, QStringLiteral("pending"));
    EXPECT_EQ(rows[0].maxAttempts, 5);
}

TEST_F(AppDatabaseTest, FailedOpeningLeavesTheVersionAndKeepsFailing)
{
    // A version-16 file whose cash_accounts lacks a column the rebuild must copy.
    RawFile::exec(path(),
        QStringLiteral(
            "CREATE TABLE cash_accounts (id TEXT NOT NULL PRIMARY KEY, business_id TEXT NOT NULL);"
            "PRAGMA user_version = 16;"));
    // Kept for comparison with the second attempt. Had the first one left half of its changes
    // behind, the second would be likely to stop at another statement with another message.
    QString firstError;
    try {
        run([](Connection&) {});
        FAIL() << "opening should fail";
    } catch (const DatabaseException& e) {
        firstError = e.message();
    }
    EXPECT_FALSE(firstError.isEmpty());
    try {
        run([](Connection&) {});
        FAIL() << "later use should fail too";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.message(), firstError);
    }
    // The database is let go before the file is inspected. Version 16 and the two original columns
    // show that the failed upgrade was undone as a whole.
    db_.reset();
    EXPECT_EQ(RawFile::userVersion(path()), 16);
    EXPECT_EQ(RawFile::columns(path(), QStringLiteral("cash_accounts")),
        (QStringList { QStringLiteral("id"), QStringLiteral("business_id") }));
}

TEST_F(AppDatabaseTest, AFailedOpeningIsTriedAgainAtTheNextCall)
{
    // Something that is not a database file is in the way at start, then goes.
    {
        QFile junk(path());
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    // 4096 bytes of 'x' do not form an SQLite header, so the opening fails as soon as the file is
    // read.
    EXPECT_THROW(run([](Connection&) {}), DatabaseException);
    // Once the obstacle is gone, the same database object must open afresh: the earlier failure
    // may not be remembered as final.
    ASSERT_TRUE(QFile::remove(path()));
    tx([this](Connection& c) { c.insert(db().customersTable(), customer(QStringLiteral("c1"))); });
    EXPECT_EQ(run(customerCount), 1);
}

TEST_F(AppDatabaseTest, AWriteWaitsForAnotherProgramsLockInsteadOfFailing)
{
    // Creates the schema before the lock is taken, so that the time measured below is the wait of
    // the insert and not of the opening.
    run([](Connection&) {});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The other program lets go after a second, well within the wait.
    QTimer::singleShot(1000, [other] { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); });
    // The timer belongs to this thread, so the lock is released only if the thread keeps handling
    // events while it waits for the insert.
    QElapsedTimer waited;
    waited.start();
    EXPECT_NO_THROW(
        tx([this](Connection& c) { c.insert(db().customersTable(), customer(QStringLiteral("c1"))); }));
    // Shows that the insert really waited. The bound lies 100 ms below the timer's second, because
    // timers may fire slightly early and the stopwatch starts after the timer.
    EXPECT_GE(waited.elapsed(), 900);
    EXPECT_EQ(run(customerCount), 1);
    sqlite3_close(other);
}

TEST_F(AppDatabaseTest, ClosedDatabaseRefusesWork)
{
    // Opens the database first, so the refusal below comes from closing one that was in use.
    run([](Connection&) {});
    db().close();
    EXPECT_TRUE(db().isClosed());
    EXPECT_THROW(run([](Connection&) {}), DatabaseClosedException);
}

TEST(AppDatabaseFactoryTest, FileLivesInTheGivenFolder)
{
    QTemporaryDir dir;
    // Only the temporary directory exists at this point; the subfolder does not.
    const QString folder = dir.filePath(QStringLiteral("Documents"));
    auto database = createAppDatabase(folder);
    EXPECT_EQ(database->filePath(), folder + QStringLiteral("/kivora_db.sqlite"));
    // The folder is made on the first statement when it does not exist yet.
    wait(database->run([](Connection&) {}));
    EXPECT_TRUE(QFileInfo::exists(database->filePath()));
}

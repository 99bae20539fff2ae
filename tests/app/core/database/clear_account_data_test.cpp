/*
 * Checks that clearAccountData() empties the tables tied to an account, leaves the shared master
 * catalog alone, and does so as one unit. The tests fill the tables directly through the file, let
 * the database under test do the wipe, and then count rows with RawFile. The change signal is
 * checked as well, since views that watch a table depend on hearing that it was emptied.
 */
#include "database_fixture.h"
#include "old_schema_writer.h"

using namespace kivora;
using namespace kivora::testing;

namespace {

// The tables that must be empty after a wipe. Of the schema's tables only master_categories and
// master_products are left out, so a new table that holds account data has to be added here.
const QStringList kAccountTables { QStringLiteral("invoice_items"), QStringLiteral("debt_payments"),
    QStringLiteral("cash_transactions"), QStringLiteral("daily_reconciliations"),
    QStringLiteral("sync_queue"), QStringLiteral("invoices"), QStringLiteral("customers"),
    QStringLiteral("expenses"), QStringLiteral("inventory_items"), QStringLiteral("debts"),
    QStringLiteral("team_members"), QStringLiteral("cash_accounts"),
    QStringLiteral("business_settings"), QStringLiteral("user_settings"),
    QStringLiteral("notification_log") };

} // namespace

class ClearAccountDataTest : public DatabaseTest {
protected:
    // Two rows (two businesses) in every table.
    void seedEverything()
    {
        // The empty run creates the schema, and the reset then lets go of the file before the
        // writer fills it by path.
        run([](Connection&) {});
        db_.reset();
        const OldSchemaWriter writer(19);
        for (const TableSchema* schema : allTableSchemas()) {
            for (int seed : { 1, 2 }) {
                QMap<QString, SqlValue> values;
                // Tables without a business_id column get no such value. For the others seed 1
                // gives b1 and seed 2 gives b2.
                if (schema->indexOf("business_id") >= 0) {
                    values[QStringLiteral("business_id")] = QStringLiteral("b%1").arg(seed);
                }
                // Invoice lines name their invoice: seed 1 belongs to id-1 and seed 2 to id-2.
                if (schema->sqlName() == QLatin1String("invoice_items")) {
                    values[QStringLiteral("invoice_id")] = QStringLiteral("id-%1").arg(seed);
                }
                writer.insertRow(path(), *schema, seed, values);
            }
        }
    }
};

TEST_F(ClearAccountDataTest, EmptiesAccountTablesAndKeepsTheCatalog)
{
    seedEverything();
    const qint64 lastQueueId = RawFile::count(path(), QStringLiteral("sync_queue"));
    QStringList changed;
    // Connected before the wipe starts, since a signal sent earlier would be lost.
    QObject::connect(&db(), &AppDatabase::tablesChanged, [&](const TableUpdates& updates) {
        for (const TableUpdate& u : updates) {
            changed << u.table;
        }
    });
    wait(db().clearAccountData());
    for (const QString& table : kAccountTables) {
        EXPECT_EQ(RawFile::count(path(), table), 0) << table.toStdString();
    }
    EXPECT_EQ(RawFile::count(path(), QStringLiteral("master_categories")), 2);
    EXPECT_EQ(RawFile::count(path(), QStringLiteral("master_products")), 2);
    // Lets work still queued on this thread run before the collected names are checked.
    QCoreApplication::processEvents();
    for (const QString& table : kAccountTables) {
        EXPECT_TRUE(changed.contains(table)) << table.toStdString();
    }

    // The queue's counter is not reset.
    const qint64 next = tx([&](Connection& c) {
        SyncQueueTableCompanion e;
        e.operationId = QStringLiteral("after-wipe");
        e.entityType = QStringLiteral("customer");
        e.entityId = QStringLiteral("c");
        e.operation = QStringLiteral("create");
        e.payload = QStringLiteral("{}");
        e.createdAt = qint64(1);
        e.updatedAt = qint64(1);
        e.checksum = QStringLiteral("x");
        e.localVersion = qint64(1);
        c.insert(db().syncQueueTable(), e);
        return c.lastInsertRowId();
    });
    // The count before the wipe was 2, while a counter that starts over would hand out 1. An id
    // must not be used twice, even after the row that had it is gone.
    EXPECT_GT(next, lastQueueId);

    // Wiping an empty database succeeds.
    EXPECT_NO_THROW(wait(db().clearAccountData()));
}

TEST_F(ClearAccountDataTest, FailureLeavesEveryTableAsItWas)
{
    seedEverything();
    // The last of the fifteen deletes fails, after the fourteen before it have run.
    RawFile::exec(path(),
        QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON notification_log "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // Both rows must be back in all the account tables, including those already emptied when the
    // trigger stopped the last delete.
    EXPECT_THROW(wait(db().clearAccountData()), DatabaseException);
    for (const QString& table : kAccountTables) {
        EXPECT_EQ(RawFile::count(path(), table), 2) << table.toStdString();
    }
}

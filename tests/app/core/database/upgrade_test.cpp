/*
 * Checks that files written at other schema versions come out of opening with the current schema
 * and the rows they should keep. OldSchemaWriter lays down a file, and the first run or db() call
 * after that opens and so upgrades it; where a database is already open, db_ is reset first.
 * Results are read through the typed tables and directly from the file through RawFile. Further
 * tests cover the composite cash keys, index use in query plans, repeated steps and a step that
 * fails halfway.
 */
#include "database_fixture.h"
#include "old_schema_writer.h"

#include "core/database/daos/customer_dao.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/database/schema_catalog.h"
#include "core/sync/engine_queue.h"

#include <QFile>
#include <QSet>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Gives the value an old row must show in a column the upgrade added, by turning the declared
// DEFAULT text into a value: 'pending' in quotes becomes the text pending, and 0.18 on a real
// column becomes the number.
SqlValue defaultValue(const ColumnDef& c)
{
    const QString literal = QString::fromUtf8(c.defaultSql);
    if (literal.isEmpty() && c.nullable) {
        return SqlValue(); // a line's unit cost unknown before it was kept
    }
    // Takes off the outer quotes and undoes SQL's doubling of inner ones, so 'it''s' becomes it's.
    if (literal.startsWith(QLatin1Char('\''))) {
        return SqlValue(
            literal.mid(1, literal.size() - 2).replace(QLatin1String("''"), QLatin1String("'")));
    }
    return c.type == SqlType::Real ? SqlValue(literal.toDouble()) : SqlValue(literal.toLongLong());
}

// Compares by the declared type of the column and not by how the values happen to be stored, so an
// integer 0 can match a real 0.0 in a real column.
bool sameValue(const ColumnDef& c, const SqlValue& a, const SqlValue& b)
{
    // NULL matches nothing but NULL. Decided before the conversions below, so that a NULL cannot
    // pass for a zero or an empty text.
    if (a.isNull() || b.isNull()) {
        return a.isNull() && b.isNull();
    }
    switch (c.type) {
    case SqlType::Real:
        // Exact comparison works here because seeded reals such as 1.5 and 2.5 have exact binary
        // forms.
        return a.toReal() == b.toReal();
    case SqlType::Integer:
        return a.toInt() == b.toInt();
    case SqlType::Text:
        return a.toText() == b.toText();
    }
    return false;
}

// Values that make the seeded rows consistent: lines point at the seeded invoices, and the
// cash rows use the fixed payment-method ids.
QMap<QString, SqlValue> seedValues(const TableSchema& schema, int seed)
{
    QMap<QString, SqlValue> v;
    if (schema.indexOf("business_id") >= 0) {
        v[QStringLiteral("business_id")] = QStringLiteral("b%1").arg(seed);
    }
    const QString table = schema.sqlName();
    if (table == QLatin1String("invoice_items")) {
        v[QStringLiteral("invoice_id")] = QStringLiteral("id-%1").arg(seed);
    } else if (table == QLatin1String("cash_accounts")) {
        v[QStringLiteral("id")] = QStringLiteral("pm_cash%1").arg(seed);
    } else if (table == QLatin1String("master_categories")) {
        // A number that stands out from the seeds 1 and 2: files below version 18 must show 0 here
        // after the upgrade, later ones still 777.
        v[QStringLiteral("cached_at")] = 777;
    }
    return v;
}

struct Snapshot {
    QList<QMap<QString, SqlValue>> rows;
};

Snapshot readAll(AppDatabase& db, const TableSchema& schema)
{
    // Reads the declared columns by name, since an upgraded table may hold them in another order.
    // Sorting by rowid is meant to give insertion order, so that row 0 belongs to seed 1 and row 1
    // to seed 2.
    return wait(db.run([&](Connection& c) {
        Snapshot s;
        c.query(QLatin1String("SELECT * FROM \"") + schema.sqlName()
                + QLatin1String("\" ORDER BY rowid"),
            {}, [&](const Row& row) {
                QMap<QString, SqlValue> values;
                for (const ColumnDef& col : schema.columns()) {
                    values[QString::fromLatin1(col.sqlName)]
                        = row.value(QString::fromLatin1(col.sqlName));
                }
                s.rows << values;
            });
        return s;
    }));
}

// Drops the order for comparing names: SQLite adds a new column at the end of a table, so an
// upgraded file need not follow the declaration.
QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

class UpgradeTest : public DatabaseTest {
protected:
    void seed(const OldSchemaWriter& writer)
    {
        // Follows the catalog order, in which invoices come before the invoice_items that refer to
        // them.
        for (const TableSchema* schema : allTableSchemas()) {
            if (writer.hasTable(*schema)) {
                for (int seed : { 1, 2 }) {
                    writer.insertRow(path(), *schema, seed, seedValues(*schema, seed));
                }
            }
        }
    }
};

TEST_F(UpgradeTest, EveryOldVersionReachesTheCurrentSchemaWithItsRows)
{
    // 25 lies above the current 21; such a file must open as well, keep its rows and end up marked
    // 21.
    for (int version : { 1, 4, 8, 9, 11, 16, 17, 18, 19, 20, 25 }) {
        SCOPED_TRACE(version);
        // Lets go of the previous round's database before its file is deleted, so that the next
        // run opens the new file.
        db_.reset();
        QFile::remove(path());
        const OldSchemaWriter writer(version);
        writer.write(path());
        seed(writer);

        // An empty job is enough, as getting a connection opens the file and opening upgrades it.
        // It has to finish before RawFile looks at the version.
        run([](Connection&) {});
        EXPECT_EQ(RawFile::userVersion(path()), 21);
        EXPECT_EQ(run([](Connection& c) {
            return c.scalar(QStringLiteral("PRAGMA journal_mode")).toText();
        }),
            QStringLiteral("wal"));

        QSet<QString> indexes;
        for (const IndexDef& index : allIndexDefinitions()) {
            indexes << QString::fromLatin1(index.name);
        }
        // Equality of the whole sets catches a leftover index as well as a missing one.
        EXPECT_EQ(asSet(RawFile::indexes(path())), indexes);

        for (const TableSchema* schema : allTableSchemas()) {
            SCOPED_TRACE(schema->sqlName().toStdString());
            QStringList columns;
            for (const ColumnDef& c : schema->columns()) {
                columns << QString::fromLatin1(c.sqlName);
            }
            EXPECT_EQ(asSet(RawFile::columns(path(), schema->sqlName())), asSet(columns));
            QStringList key;
            for (int k : schema->primaryKey()) {
                key << QString::fromLatin1(schema->column(k).sqlName);
            }
            if (!schema->hasAutoIncrement()) {
                // Compared as a list, because the order of columns is part of a composite key.
                EXPECT_EQ(RawFile::primaryKey(path(), schema->sqlName()), key);
            }

            const Snapshot after = readAll(db(), *schema);
            // A version 8 file still has step 9 ahead and so loses its catalog rows; a version 9
            // file has that step behind it and must keep them.
            const bool catalog = schema->sqlName().startsWith(QLatin1String("master_"));
            if (!writer.hasTable(*schema) || (catalog && version <= 8)) {
                // Created by the upgrade, or a catalog cache dropped by steps 8 and 9.
                EXPECT_TRUE(after.rows.isEmpty());
                continue;
            }
            // Fatal, since the rows are taken by position below.
            ASSERT_EQ(after.rows.size(), 2);
            const QStringList old = writer.columns(*schema);
            for (int seedNo : { 1, 2 }) {
                const auto& row = after.rows[seedNo - 1];
                const auto given = seedValues(*schema, seedNo);
                for (const ColumnDef& c : schema->columns()) {
                    const QString name = QString::fromLatin1(c.sqlName);
                    SCOPED_TRACE(name.toStdString());
                    SqlValue expected;
                    // The order of these branches matters. A column the old file lacked can only
                    // show its default, and the reset of cached_at must be asked before the given
                    // values, which would expect 777. The remaining branches mirror the rules of
                    // insertRow.
                    if (!old.contains(name)) {
                        expected = defaultValue(c);
                    } else if (schema->sqlName() == QLatin1String("master_categories")
                        && name == QLatin1String("cached_at") && version < 18) {
                        expected = 0; // the cache reads as never fetched
                    } else if (given.contains(name)) {
                        expected = given.value(name);
                    } else if (c.autoIncrement()) {
                        // insertRow left this column out, so SQLite numbered the two rows 1 and 2,
                        // the same as their seeds.
                        expected = seedNo;
                    } else if (c.nullable) {
                        expected = SqlValue();
                    } else if (c.type == SqlType::Text) {
                        expected = name + QLatin1Char('-') + QString::number(seedNo);
                    } else if (c.type == SqlType::Integer) {
                        expected = seedNo;
                    } else {
                        expected = seedNo + 0.5;
                    }
                    EXPECT_TRUE(sameValue(c, row.value(name), expected))
                        << row.value(name).toText().toStdString()
                        << " != " << expected.toText().toStdString();
                }
            }
        }

        // The typed readers find their columns by name in the upgraded order.
        const auto invoices = run([&](Connection& c) {
            return c.select(db().invoicesTable(), QStringLiteral("ORDER BY id"));
        });
        ASSERT_EQ(invoices.size(), 2u);
        // Files below version 6 lack both columns, so the rows show the declared defaults instead
        // of seeded values such as "doc_type-1".
        if (version < 6) {
            EXPECT_EQ(invoices[0].docType, QStringLiteral("invoice"));
            EXPECT_EQ(invoices[0].amountPaid, 0.0);
        }
        EXPECT_EQ(invoices[0].invoiceNumber, QStringLiteral("invoice_number-1"));
        const auto lines = run([&](Connection& c) { return c.select(db().invoiceItemsTable()); });
        EXPECT_EQ(lines.size(), 2u);
    }
}

TEST_F(UpgradeTest, CashTablesFromVersion16TakeTheCompositeKey)
{
    // The last version in which both cash tables have id alone as their key, so that "pm_cash" can
    // exist for one business only.
    const OldSchemaWriter writer(16);
    writer.write(path());
    const auto& accounts = CashAccountsTableSchema();
    writer.insertRow(path(), accounts, 1,
        { { QStringLiteral("id"), QStringLiteral("pm_cash") },
            { QStringLiteral("business_id"), QStringLiteral("b1") },
            { QStringLiteral("balance"), 2500.0 } });
    writer.insertRow(path(), DailyReconciliationsTableSchema(), 1,
        { { QStringLiteral("id"), QStringLiteral("pm_cash_2026-01-02") },
            { QStringLiteral("business_id"), QStringLiteral("b1") } });

    AppDatabase& database = db();
    tx([&](Connection& c) {
        CashAccountsTableCompanion other;
        // The same id as the old row but for business b2. Under the old key this upsert would meet
        // the row of b1; under the composite key it adds a second one.
        other.id = QStringLiteral("pm_cash");
        other.businessId = QStringLiteral("b2");
        other.name = QStringLiteral("Taslimu");
        other.type = QStringLiteral("Cash");
        other.createdAt = qint64(5);
        other.updatedAt = qint64(5);
        c.upsert(database.cashAccountsTable(), other);
        DailyReconciliationsTableCompanion day;
        day.id = QStringLiteral("pm_cash_2026-01-02");
        day.businessId = QStringLiteral("b2");
        day.accountId = QStringLiteral("pm_cash");
        day.date = QStringLiteral("2026-01-02");
        day.createdAt = qint64(5);
        day.updatedAt = qint64(5);
        c.upsert(database.dailyReconciliationsTable(), day);
    });
    // Sorting by business puts the old row of b1 first, with its balance of 2500.0 and seeded
    // name, and the new row of b2 second.
    const auto rows = run([&](Connection& c) {
        return c.select(database.cashAccountsTable(), QStringLiteral("ORDER BY business_id"));
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].balance, 2500.0);
    EXPECT_EQ(rows[0].name, QStringLiteral("name-1"));
    EXPECT_EQ(rows[1].businessId, QStringLiteral("b2"));
    EXPECT_EQ(RawFile::count(path(), QStringLiteral("daily_reconciliations")), 2);
    // In SQLite an index goes when its table is dropped, so a table rebuilt under a new key must
    // get its indexes again.
    const QStringList indexes = RawFile::indexes(path());
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_cash_accounts_business")));
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_reconciliations_business_account")));
    // No working table from the rebuild may stay in the file.
    EXPECT_FALSE(RawFile::tables(path()).contains(QStringLiteral("tmp_for_copy_cash_accounts")));
}

TEST_F(UpgradeTest, Version17WithImageUrlAddsNoColumn)
{
    const OldSchemaWriter writer(17, { .productsHaveImageUrl = true });
    writer.write(path());
    const QStringList before = RawFile::columns(path(), QStringLiteral("master_products"));
    // Starts at 99 so that the reset to 0 checked below can be seen.
    writer.insertRow(
        path(), MasterCategoriesTableSchema(), 1, { { QStringLiteral("cached_at"), 99 } });
    run([](Connection&) {});
    // Compared as a list, so a changed order fails too. SQLite refuses to add a column that
    // already exists, so the upgrade has to cope with files that have it.
    EXPECT_EQ(RawFile::columns(path(), QStringLiteral("master_products")), before);
    EXPECT_EQ(run([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT cached_at FROM master_categories")).toInt();
    }),
        0);

    // Without it, the column is added at the end with '' in every row.
    db_.reset();
    QFile::remove(path());
    const OldSchemaWriter plain(17);
    plain.write(path());
    plain.insertRow(path(), MasterProductsTableSchema(), 1);
    run([](Connection&) {});
    EXPECT_EQ(RawFile::columns(path(), QStringLiteral("master_products")).last(),
        QStringLiteral("image_url"));
    const auto products = run([&](Connection& c) { return c.select(db().masterProductsTable()); });
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].imageUrl, QString());
    EXPECT_EQ(products[0].productName, QStringLiteral("product_name-1"));
}

// From version 19 a sale's lines are found through their invoice's index, not by reading every
// line of every sale.
TEST_F(UpgradeTest, SaleLinesAreFoundByTheirInvoiceAfterTheUpgrade)
{
    const OldSchemaWriter writer(18);
    writer.write(path());
    run([](Connection&) {});
    const QString plan = run([](Connection& c) {
        QString detail;
        // EXPLAIN QUERY PLAN describes the query without running it. Each row has four columns,
        // and the last, at position 3, is the text that names the index.
        c.query(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM invoice_items WHERE invoice_id = ?"),
            { QStringLiteral("s1") }, [&detail](const Row& row) { detail += row.value(3).toText(); });
        return detail;
    });
    EXPECT_TRUE(plan.contains(QStringLiteral("idx_invoice_items_invoice"))) << plan.toStdString();
}

// From version 20 the outbox finds a record's entries by (type, id) and a member's customer list
// reads only their customers: the queries that a long queue or a large business slowed.
TEST_F(UpgradeTest, TheQueueAndAMembersCustomersAreReadThroughTheirIndexesAfterTheUpgrade)
{
    // From 18 the upgrade has to add the index sets of both 19 and 20, from 19 only the later one.
    for (int version : { 18, 19 }) {
        SCOPED_TRACE(version);
        db_.reset();
        QFile::remove(path());
        OldSchemaWriter(version).write(path());
        run([](Connection& c) {
            // Makes three entries for two records: i % 2 gives op0 and op2 to x0 and op1 to x1, so
            // x0 has an earlier entry for the probe to find.
            for (int i = 0; i < 3; ++i) {
                c.execute(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, "
                                         "payload, checksum, status, local_version, created_at, "
                                         "updated_at, operation_id) VALUES ('expense', ?, 'create', "
                                         "'{}', '', 'pending', 1, 0, 0, ?)"),
                    { QStringLiteral("x%1").arg(i % 2), QStringLiteral("op%1").arg(i) });
            }
        });
        const QStringList indexes = RawFile::indexes(path());
        for (const char* name : { "idx_sync_queue_entity", "idx_customers_business_created_by",
                 "idx_customers_business_assigned" }) {
            EXPECT_TRUE(indexes.contains(QString::fromLatin1(name))) << name;
        }
        AppDatabase* database = &db();
        const QStringList plans = run([database](Connection& c) {
            // Collects the plans of the statements the callback runs, so the real readers are
            // checked and not copies of their SQL. The entries include the statement text, which
            // planOf searches.
            return queryPlans(c, [&] {
                database->syncQueueDao().fetchPending(c, 20);
                EngineQueue(*database).readDue(c, 1, 20, QStringLiteral("b1"), {});
                database->customerDao().visibleTo(c, QStringLiteral("b1"), QStringLiteral("u1"));
            });
        });
        const auto planOf = [&](const char* marker) {
            for (const QString& p : plans) {
                if (p.contains(QLatin1String(marker)))
                    return p;
            }
            // Contains none of the index names, so a query that did not run fails the checks below
            // with a readable message.
            return QStringLiteral("(not run)");
        };
        // The probe for an earlier entry of the same record, and the batch's open entries.
        const QString probe = planOf("AS earlier");
        EXPECT_TRUE(probe.contains(QLatin1String("earlier USING INDEX idx_sync_queue_entity")))
            << probe.toStdString();
        const QString pairs = planOf("AS q WHERE");
        EXPECT_TRUE(pairs.contains(QLatin1String("q USING INDEX idx_sync_queue_entity")))
            << pairs.toStdString();
        const QString customers = planOf("FROM \"customers\"");
        EXPECT_TRUE(customers.contains(QLatin1String("idx_customers_business_created_by"))
            && customers.contains(QLatin1String("idx_customers_business_assigned")))
            << customers.toStdString();
        // In a plan SCAN means going through a whole table or index, while SEARCH goes to the
        // matching rows.
        EXPECT_FALSE(customers.contains(QLatin1String("SCAN"))) << customers.toStdString();
    }
}

TEST_F(UpgradeTest, UpgradeRunsAgainOverItsOwnWork)
{
    // A file whose steps all ran but whose version was never written, as after a failure late
    // in the opening: the next opening repeats every step without harm.
    const OldSchemaWriter current(21);
    current.write(path());
    seed(current);
    // Sets back the number alone. Tables, indexes and rows stay as version 21 has them, so every
    // step from 2 on meets its own result.
    RawFile::exec(path(), QStringLiteral("PRAGMA user_version = 1"));
    run([](Connection&) {});
    EXPECT_EQ(RawFile::userVersion(path()), 21);
    EXPECT_EQ(RawFile::count(path(), QStringLiteral("invoices")), 2);
    EXPECT_EQ(RawFile::count(path(), QStringLiteral("debts")), 2);
    EXPECT_EQ(RawFile::count(path(), QStringLiteral("cash_accounts")), 2);
    // Steps 8 and 9 run again and drop the catalog cache, so its two seeded rows go while the
    // other tables keep theirs.
    EXPECT_EQ(RawFile::count(path(), QStringLiteral("master_products")), 0);
    // The declared number of columns for debts, so no repeated step added one twice.
    EXPECT_EQ(RawFile::columns(path(), QStringLiteral("debts")).size(), 28);
}

TEST_F(UpgradeTest, AStepFailingHalfwayLeavesTheFileByteForByteAsItWas)
{
    // From version 4, steps 5 to 10 make tables and columns; step 11 then cannot index what the
    // old file holds as a view of the same name.
    const OldSchemaWriter old(4);
    old.write(path());
    seed(old);
    // Version 4 has no notification_log table, so the name is free. CREATE TABLE IF NOT EXISTS
    // passes over a view of that name without an error, which puts the failure off until the index
    // is made.
    RawFile::exec(path(), QStringLiteral("CREATE VIEW notification_log AS SELECT 1 AS id"));
    const auto bytes = [&] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    // The lambda gives an empty array when the file cannot be opened, and two such arrays would
    // compare as equal below.
    ASSERT_FALSE(before.isEmpty());

    try {
        run([](Connection&) {});
        FAIL() << "the upgrade should fail";
    } catch (const DatabaseException& e) {
        // The message ties the failure to the index step; an error before the earlier steps had
        // done their work would prove nothing about undoing them.
        EXPECT_TRUE(e.message().contains(QLatin1String("views may not be indexed")))
            << e.message().toStdString();
    }
    // The bytes are read after the database is gone, so that nothing it might still write on
    // closing escapes the comparison.
    db_.reset();
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(RawFile::userVersion(path()), 4);
    EXPECT_FALSE(RawFile::tables(path()).contains(QStringLiteral("cash_transactions")))
        << "no step before the failing one stays";
}

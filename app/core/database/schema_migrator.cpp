#include "core/database/schema_migrator.h"

#include <sqlite3.h>

namespace kivora {

void SchemaMigrator::open()
{
    const int stored = userVersion();
    if (stored != kSchemaVersion) {
        // Every step and the new version in one transaction (SQLite's DDL is transactional):
        // a failing step leaves the file exactly as it was, with its own error raised. The
        // foreign-key switch cannot change inside a transaction, so the table rebuilds find it
        // off for the whole upgrade.
        const bool foreignKeys = c_.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt() != 0;
        if (foreignKeys) {
            c_.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        }
        try {
            c_.transaction([&](Connection&) {
                // SQLite reports version 0 for a file in which none was ever set, which is how a
                // new database is recognised.
                if (stored == 0) {
                    createAll();
                } else {
                    upgrade(stored, kSchemaVersion);
                }
                c_.execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
            });
        } catch (...) {
            // Needed only on failure, since beforeOpen turns the keys on after a success.
            if (foreignKeys) {
                c_.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            }
            throw;
        }
    }
    beforeOpen();
}

int SchemaMigrator::userVersion()
{
    return static_cast<int>(c_.scalar(QStringLiteral("PRAGMA user_version")).toInt());
}

void SchemaMigrator::beforeOpen()
{
    c_.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    c_.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
}

void SchemaMigrator::createTable(const TableSchema& schema)
{
    c_.execute(schema.createSql());
}

void SchemaMigrator::createAll()
{
    for (const TableSchema* schema : allTableSchemas()) {
        createTable(*schema);
    }
    // The indexes come last because CREATE INDEX fails when its table does not exist.
    createIndexes();
}

void SchemaMigrator::createIndexes()
{
    for (IndexSet set :
        { IndexSet::Base, IndexSet::V3, IndexSet::V5, IndexSet::V8, IndexSet::V11, IndexSet::V19,
            IndexSet::V20 }) {
        createIndexSet(set);
    }
}

void SchemaMigrator::createIndexSet(IndexSet set)
{
    for (const IndexDef& index : indexDefinitions(set)) {
        c_.execute(QString::fromLatin1(index.sql));
    }
}

bool SchemaMigrator::hasColumn(const QString& table, const QString& column)
{
    bool found = false;
    c_.query(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"), { table, column },
        [&](const Row&) { found = true; });
    return found;
}

// Adds the column unless the table has it, for instance because an earlier step of the same
// upgrade created the table from a declaration that includes it. The names are not checked against
// the statement, so sql must add that very column.
void SchemaMigrator::addColumnIfMissing(const char* table, const char* column, const char* sql)
{
    if (!hasColumn(QString::fromLatin1(table), QString::fromLatin1(column))) {
        c_.execute(QString::fromLatin1(sql));
    }
}

// Empties the product catalog as well as redefining it: the rows are not carried over. Dropping a
// table also drops its indexes, hence the V8 set at the end.
void SchemaMigrator::recreateCatalogTables()
{
    c_.execute(QStringLiteral("DROP TABLE IF EXISTS master_categories"));
    c_.execute(QStringLiteral("DROP TABLE IF EXISTS master_products"));
    createTable(MasterCategoriesTableSchema());
    createTable(MasterProductsTableSchema());
    createIndexSet(IndexSet::V8);
}

void SchemaMigrator::upgrade(int from, int to)
{
    // A step runs when it lies above the stored version and not above the target: from 18 to 21,
    // steps 19, 20 and 21 run and 18 does not. The steps must stay in rising order, as later ones
    // rely on earlier ones.
    auto step = [&](int version) { return from < version && version <= to; };
    // SQLite accepts a new NOT NULL column only with a default that is not null, and existing rows
    // then read as that default.
    if (step(2)) {
        addColumnIfMissing("inventory_items", "metadata",
            "ALTER TABLE inventory_items ADD COLUMN metadata TEXT NOT NULL DEFAULT '{}'");
    }
    if (step(3)) {
        createTable(DebtsTableSchema());
        createTable(DebtPaymentsTableSchema());
        createTable(TeamMembersTableSchema());
        createIndexSet(IndexSet::V3);
    }
    if (step(4)) {
        addColumnIfMissing("customers", "assigned_to_user_id",
            "ALTER TABLE customers ADD COLUMN assigned_to_user_id TEXT NOT NULL DEFAULT ''");
    }
    if (step(5)) {
        createTable(CashAccountsTableSchema());
        createTable(CashTransactionsTableSchema());
        createTable(DailyReconciliationsTableSchema());
        createIndexSet(IndexSet::V5);
    }
    if (step(6)) {
        addColumnIfMissing("invoices", "customer_phone",
            "ALTER TABLE invoices ADD COLUMN customer_phone TEXT NOT NULL DEFAULT ''");
        addColumnIfMissing("invoices", "doc_type",
            "ALTER TABLE invoices ADD COLUMN doc_type TEXT NOT NULL DEFAULT 'invoice'");
        addColumnIfMissing("invoices", "discount_amount",
            "ALTER TABLE invoices ADD COLUMN discount_amount REAL NOT NULL DEFAULT 0");
        addColumnIfMissing("invoices", "amount_paid",
            "ALTER TABLE invoices ADD COLUMN amount_paid REAL NOT NULL DEFAULT 0");
        addColumnIfMissing("invoices", "payment_method",
            "ALTER TABLE invoices ADD COLUMN payment_method TEXT NOT NULL DEFAULT ''");
    }
    if (step(7)) {
        createTable(MasterCategoriesTableSchema());
        createTable(MasterProductsTableSchema());
    }
    // A file at version 6 gets the catalog tables in step 7 and has them re-created here and in
    // step 9; a file at version 8 goes through step 9 only.
    if (step(8)) {
        recreateCatalogTables();
    }
    if (step(9)) {
        recreateCatalogTables();
    }
    if (step(10)) {
        addColumnIfMissing("invoices", "payment_account_id",
            "ALTER TABLE invoices ADD COLUMN payment_account_id TEXT NOT NULL DEFAULT ''");
        addColumnIfMissing("debt_payments", "account_id",
            "ALTER TABLE debt_payments ADD COLUMN account_id TEXT NOT NULL DEFAULT ''");
        addColumnIfMissing("expenses", "payment_account_id",
            "ALTER TABLE expenses ADD COLUMN payment_account_id TEXT NOT NULL DEFAULT ''");
    }
    if (step(11)) {
        createTable(NotificationLogTableSchema());
        createIndexSet(IndexSet::V11);
    }
    if (step(12)) {
        addColumnIfMissing("team_members", "data_scope",
            "ALTER TABLE team_members ADD COLUMN data_scope TEXT NOT NULL DEFAULT 'all'");
    }
    if (step(13)) {
        addColumnIfMissing("debts", "interest_rate_percent",
            "ALTER TABLE debts ADD COLUMN interest_rate_percent REAL NOT NULL DEFAULT 0");
        addColumnIfMissing("debts", "interest_period",
            "ALTER TABLE debts ADD COLUMN interest_period TEXT NOT NULL DEFAULT 'monthly'");
        addColumnIfMissing("debts", "interest_type",
            "ALTER TABLE debts ADD COLUMN interest_type TEXT NOT NULL DEFAULT 'simple'");
        addColumnIfMissing("debts", "loan_date",
            "ALTER TABLE debts ADD COLUMN loan_date TEXT NOT NULL DEFAULT ''");
    }
    if (step(14)) {
        addColumnIfMissing("invoice_items", "product_id",
            "ALTER TABLE invoice_items ADD COLUMN product_id TEXT NOT NULL DEFAULT ''");
    }
    if (step(15)) {
        addColumnIfMissing("invoices", "has_return",
            "ALTER TABLE invoices ADD COLUMN has_return INTEGER NOT NULL DEFAULT 0");
        addColumnIfMissing("invoices", "returned_amount",
            "ALTER TABLE invoices ADD COLUMN returned_amount REAL NOT NULL DEFAULT 0");
        addColumnIfMissing("invoices", "credit_note_number",
            "ALTER TABLE invoices ADD COLUMN credit_note_number TEXT NOT NULL DEFAULT ''");
    }
    if (step(16)) {
        addColumnIfMissing("team_members", "custom_role_id",
            "ALTER TABLE team_members ADD COLUMN custom_role_id TEXT NOT NULL DEFAULT ''");
        addColumnIfMissing("team_members", "custom_role_name",
            "ALTER TABLE team_members ADD COLUMN custom_role_name TEXT NOT NULL DEFAULT ''");
    }
    // cash_transactions is not rebuilt. The indexes of the two rebuilt tables are put back by
    // rebuildTable, so the V5 set only adds those still absent.
    if (step(17)) {
        rebuildTable(CashAccountsTableSchema());
        rebuildTable(DailyReconciliationsTableSchema());
        createIndexSet(IndexSet::V5);
    }
    if (step(18)) {
        addColumnIfMissing("master_products", "image_url",
            "ALTER TABLE master_products ADD COLUMN image_url TEXT NOT NULL DEFAULT ''");
        c_.execute(QStringLiteral("UPDATE master_categories SET cached_at = 0"));
    }
    if (step(19)) {
        createIndexSet(IndexSet::V19);
    }
    // Needs step 4 to have run, as one of these indexes covers customers.assigned_to_user_id.
    if (step(20)) {
        createIndexSet(IndexSet::V20);
    }
    // Unlike the other added columns, this one may be null, so lines saved earlier show no known
    // cost instead of a cost of 0.
    if (step(21)) {
        addColumnIfMissing("invoice_items", "unit_cost",
            "ALTER TABLE invoice_items ADD COLUMN unit_cost REAL");
    }
}

// Foreign keys must be off here, because DROP TABLE would otherwise delete the rows first and set
// off the actions or errors of the tables that refer to them. During an upgrade open() has already
// turned them off, so this method finds them off and leaves them so.
void SchemaMigrator::rebuildTable(const TableSchema& schema)
{
    const bool foreignKeys = c_.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt() != 0;
    const bool legacyAlter = c_.scalar(QStringLiteral("PRAGMA legacy_alter_table")).toInt() != 0;
    if (foreignKeys) {
        c_.execute(QStringLiteral("PRAGMA foreign_keys = OFF;"));
    }
    const QString table = schema.sqlName();
    const QString temporary = QLatin1String("tmp_for_copy_") + table;
    auto restore = [&] {
        if (foreignKeys) {
            c_.execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
        }
    };
    try {
        c_.transaction([&](Connection& c) {
            QStringList dependents;
            // Read before the drop, which removes the table's indexes and triggers. Indexes that
            // SQLite makes itself for UNIQUE or PRIMARY KEY have a null sql and come back with the
            // new table.
            c.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?;"),
                { table }, [&](const Row& row) {
                    const SqlValue sql = row.value(2);
                    if (!sql.isNull() && row.value(0).toText() != QLatin1String("table")) {
                        dependents << sql.toText();
                    }
                });
            c.execute(schema.createSql(temporary));
            QString columns;
            // Takes the column names from the new declaration and uses them on both sides of the
            // copy, so values move by name and not by position. Columns a and b give "a", "b".
            // Each of them must already exist in the old table, and old columns that are no longer
            // declared are left behind.
            for (const ColumnDef& def : schema.columns()) {
                if (!columns.isEmpty()) {
                    columns += QLatin1String(", ");
                }
                columns += QLatin1Char('"') + QLatin1String(def.sqlName) + QLatin1Char('"');
            }
            c.execute(QLatin1String("INSERT INTO \"") + temporary + QLatin1String("\" (") + columns
                + QLatin1String(") SELECT ") + columns + QLatin1String(" FROM \"") + table
                + QLatin1String("\";"));
            // The old table goes only after its rows are copied, and must go before the rename,
            // which needs the name free.
            c.execute(QLatin1String("DROP TABLE \"") + table + QLatin1String("\";"));
            // In legacy mode the rename does not check views and triggers, which could still name
            // the table just dropped. A connection already in that mode is left in it.
            if (!legacyAlter) {
                c.execute(QStringLiteral("pragma legacy_alter_table = 1;"));
            }
            c.execute(QLatin1String("ALTER TABLE \"") + temporary + QLatin1String("\" RENAME TO \"")
                + table + QLatin1String("\";"));
            if (!legacyAlter) {
                c.execute(QStringLiteral("pragma legacy_alter_table = 0;"));
            }
            // The statements name the final table, so they can run only after the rename.
            for (const QString& sql : dependents) {
                c.execute(sql);
            }
        });
    } catch (...) {
        restore();
        throw;
    }
    // Comes after the transaction, as SQLite ignores the foreign-key switch inside one.
    restore();
}

} // namespace kivora

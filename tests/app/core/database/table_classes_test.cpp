/*
 * Pins down the table declarations and the row, companion and table classes that go with them. The
 * declaration tests compare column counts, keys and CREATE statements with literals, and the
 * integrity tests validate companions without a database. The write tests go through the fixture's
 * connection to check refused inserts, defaults and reading rows by column name. The last tests
 * cover text form, equality, hashing, aliases and copying purely in memory.
 */
#include "database_fixture.h"

#include "core/database/schema_catalog.h"

#include <cmath>
#include <limits>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Finds the required fields by checking an empty set of values as an insert: each column that must
// be given then fails, and the field names are returned in the order the check reports them.
QStringList requiredOnInsert(const TableSchema& schema)
{
    QStringList fields;
    const VerificationResult r = integrity::check(schema, {}, true);
    for (const IntegrityFailure& f : r.failures()) {
        // An empty input holds no value that could be NULL, so a missing value is the one reason
        // to expect.
        EXPECT_EQ(f.reason, QString::fromLatin1(integrity::kRequired));
        fields << f.field;
    }
    return fields;
}

} // namespace

TEST(TableDeclarationTest, ColumnsKeysAndRequiredFields)
{
    struct Case {
        const char* table;
        // Counts optional and generated columns too: sync_queue has 15 columns, of which 9 are
        // required on insert.
        int columns;
        // SQL names in key order, so (business_id, id) and (id, business_id) count as different
        // keys.
        QStringList key;
        // Field names as the integrity check reports them, businessId rather than business_id,
        // compared in order.
        QStringList required;
    };
    const QString id = QStringLiteral("id");
    // The entries stand in the order of allTableSchemas(), because the loop below pairs the two by
    // position. A table added to the catalog needs its entry at the same place.
    const std::vector<Case> cases {
        { "invoices", 28, { id },
            { "id", "businessId", "customerId", "customerName", "invoiceNumber", "date", "dueDate",
                "subtotal", "tax", "total", "createdAt", "updatedAt" } },
        { "invoice_items", 9, { id },
            { "id", "invoiceId", "name", "quantity", "unitPrice", "total" } },
        { "customers", 20, { id },
            { "id", "businessId", "name", "phone", "createdAt", "updatedAt" } },
        { "expenses", 23, { id },
            { "id", "businessId", "category", "amount", "date", "createdAt", "updatedAt" } },
        { "inventory_items", 23, { id }, { "id", "businessId", "name", "createdAt", "updatedAt" } },
        { "sync_queue", 15, { id },
            { "operationId", "entityType", "entityId", "operation", "payload", "createdAt",
                "updatedAt", "checksum", "localVersion" } },
        { "user_settings", 10, { id }, { "userId", "businessId" } },
        { "business_settings", 16, { id }, { "businessId", "businessName", "updatedAt" } },
        { "debts", 28, { id },
            { "id", "businessId", "partyName", "type", "originalAmount", "dueDate", "createdAt",
                "updatedAt" } },
        { "debt_payments", 14, { id },
            { "id", "debtId", "businessId", "amount", "date", "createdAt", "updatedAt" } },
        { "team_members", 21, { id },
            { "id", "businessId", "name", "role", "invitedAt", "createdAt", "updatedAt" } },
        { "cash_accounts", 14, { "business_id", id },
            { "id", "businessId", "name", "type", "createdAt", "updatedAt" } },
        { "cash_transactions", 16, { id },
            { "id", "businessId", "type", "amount", "date", "createdAt", "updatedAt" } },
        { "daily_reconciliations", 16, { "business_id", id },
            { "id", "businessId", "accountId", "date", "createdAt", "updatedAt" } },
        { "master_categories", 8, { id, "business_type" },
            { "id", "businessType", "categoryName" } },
        { "master_products", 17, { id, "business_type" }, { "id", "businessType", "productName" } },
        { "notification_log", 9, { id },
            { "id", "businessId", "type", "title", "body", "createdAt", "updatedAt" } },
    };
    // Fatal, since the loop uses positions in cases to index the catalog and would read past the
    // end of a shorter one.
    ASSERT_EQ(allTableSchemas().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const TableSchema& schema = *allTableSchemas()[i];
        SCOPED_TRACE(cases[i].table);
        EXPECT_EQ(schema.sqlName(), QString::fromLatin1(cases[i].table));
        EXPECT_EQ(schema.columnCount(), cases[i].columns);
        QStringList key;
        for (int k : schema.primaryKey()) {
            key << QString::fromLatin1(schema.column(k).sqlName);
        }
        EXPECT_EQ(key, cases[i].key);
        EXPECT_EQ(requiredOnInsert(schema), cases[i].required);
    }
}

TEST(TableDeclarationTest, CreateStatementForm)
{
    const QString queue = SyncQueueTableSchema().createSql();
    EXPECT_TRUE(queue.startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS \"sync_queue\" (\"id\" "
                                                "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                                "\"operation_id\" TEXT NOT NULL UNIQUE, ")))
        << qPrintable(queue);
    // A text default stands quoted in the statement, while a real one such as 0.18 for vat_rate
    // below stands bare.
    EXPECT_TRUE(queue.contains(QStringLiteral("\"status\" TEXT NOT NULL DEFAULT 'pending', ")));
    EXPECT_TRUE(queue.endsWith(QStringLiteral("\"local_version\" INTEGER NOT NULL);")));
    // The id column already carries the key, so no clause may follow at table level: SQLite
    // refuses a table with two primary keys.
    EXPECT_FALSE(queue.contains(QStringLiteral("PRIMARY KEY (")));

    EXPECT_TRUE(InvoiceItemsTableSchema().createSql().contains(QStringLiteral(
        "\"invoice_id\" TEXT NOT NULL REFERENCES invoices (id) ON DELETE CASCADE, ")));
    // A key of two columns cannot be declared on either of them, so it closes the statement after
    // the last column.
    EXPECT_TRUE(CashAccountsTableSchema().createSql().endsWith(QStringLiteral(
        "\"is_deleted\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"business_id\", \"id\"));")));
    EXPECT_TRUE(BusinessSettingsTableSchema().createSql().contains(
        QStringLiteral("\"vat_rate\" REAL NOT NULL DEFAULT 0.18, ")));
    EXPECT_TRUE(CustomersTableSchema().createSql().contains(
        QStringLiteral("\"server_updated_at\" INTEGER NULL, ")));
}

TEST(IntegrityCheckTest, InsertUpdateAndNullRules)
{
    // Validation needs the companion and the declarations but no connection, so a null database
    // will do.
    const SyncQueueTableTable table(nullptr);
    SyncQueueTableCompanion onlyStatus;
    onlyStatus.status = QStringLiteral("failed");
    // Without the second argument the companion is judged as an update, where absent fields leave
    // their columns alone. Judged as an insert, the same companion lacks the nine required fields.
    EXPECT_TRUE(table.validateIntegrity(onlyStatus).isValid());
    EXPECT_FALSE(table.validateIntegrity(onlyStatus, true).isValid());

    const CustomersTableTable customers(nullptr);
    CustomersTableCompanion nullName;
    nullName.serverUpdatedAt = std::nullopt; // a nullable column may be written as NULL
    EXPECT_TRUE(customers.validateIntegrity(nullName).isValid());

    // A present NULL, or NaN, in a non-null column fails on update and on insert.
    const InvoiceItemsTableTable items(nullptr);
    InvoiceItemsTableCompanion bad;
    // SQLite stores a NaN bound as a real as NULL, so in this column it has to be refused like a
    // NULL.
    bad.quantity = std::numeric_limits<double>::quiet_NaN();
    const auto result = items.validateIntegrity(bad);
    // Exactly one failure also shows that absent required fields, such as name, are not reported
    // for an update.
    ASSERT_EQ(result.failures().size(), 1u);
    EXPECT_EQ(result.failures()[0].field, QStringLiteral("quantity"));
    EXPECT_EQ(result.failures()[0].reason, QString::fromLatin1(integrity::kNotNullable));
}

class TableWriteTest : public DatabaseTest { };

TEST_F(TableWriteTest, RefusedInsertNamesTheFieldAndWritesNothing)
{
    const auto& queue = db().syncQueueTable();
    // Sets every required field except checksum, so that the refusal has a single field to name.
    SyncQueueTableCompanion e;
    e.operationId = QStringLiteral("op");
    e.entityType = QStringLiteral("customer");
    e.entityId = QStringLiteral("c1");
    e.operation = QStringLiteral("create");
    e.payload = QStringLiteral("{}");
    e.createdAt = qint64(1);
    e.updatedAt = qint64(1);
    e.localVersion = qint64(1);
    try {
        tx([&](Connection& c) { c.insert(queue, e); });
        // Reached only if the insert does not throw. An exception of another type passes the
        // handler below and fails the test as well.
        FAIL() << "insert without checksum must fail";
    } catch (const InvalidDataException& error) {
        // The text tells the two states of a companion field apart: id was not set and prints as
        // absent, operationId was set and prints as present with its value.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral(
            "Sorry, SyncQueueTableCompanion(id: absent, operationId: present(op), ")))
            << qPrintable(error.message());
        EXPECT_TRUE(error.message().endsWith(
            QString::fromUtf8(" cannot be used for that because: \n\u2022 checksum: This value was "
                              "required, but isn't present\n")))
            << qPrintable(error.message());
    }
    // Read in a separate call once the failed transaction has ended, so it shows what was really
    // kept.
    EXPECT_EQ(run([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT count(*) FROM sync_queue")).toInt();
    }),
        0);
}

TEST_F(TableWriteTest, AbsentColumnsTakeTheirDefaults)
{
    AppDatabase& database = db();
    tx([&](Connection& c) {
        SyncQueueTableCompanion e;
        e.operationId = QStringLiteral("op");
        e.entityType = QStringLiteral("customer");
        e.entityId = QStringLiteral("c1");
        e.operation = QStringLiteral("create");
        e.payload = QStringLiteral("{}");
        e.createdAt = qint64(1);
        e.updatedAt = qint64(1);
        e.checksum = QStringLiteral("x");
        e.localVersion = qint64(1);
        c.insert(database.syncQueueTable(), e);
        c.insert(database.userSettingsTable(),
            UserSettingsTableCompanion::insert(QStringLiteral("u1"), QStringLiteral("b1")));
        // Names three of the 16 columns in plain SQL, so the other 13 are filled by SQLite itself
        // and not by companion code.
        c.execute(QStringLiteral("INSERT INTO business_settings (business_id, business_name, "
                                 "updated_at) VALUES (?, ?, ?)"),
            { QStringLiteral("b1"), QStringLiteral("Duka"), 5 });
    });
    const auto queue = run([&](Connection& c) { return c.select(database.syncQueueTable()); });
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].status, QStringLiteral("pending"));
    EXPECT_EQ(queue[0].attempts, 0);
    EXPECT_EQ(queue[0].maxAttempts, 5);
    EXPECT_EQ(queue[0].nextRetryAt, 0);
    // In Qt a null QString equals an empty one, so this passes for either.
    EXPECT_EQ(queue[0].errorMessage, QString());

    const auto settings
        = run([&](Connection& c) { return c.select(database.userSettingsTable()); });
    ASSERT_EQ(settings.size(), 1u);
    // SQLite numbers the first row of an empty auto-increment table 1.
    EXPECT_EQ(settings[0].id, 1);
    EXPECT_FALSE(settings[0].lastSyncAt.has_value());
    EXPECT_EQ(settings[0].autoSyncInterval, 30);
    EXPECT_EQ(settings[0].language, QStringLiteral("sw"));
    EXPECT_EQ(settings[0].notificationSettings, QStringLiteral("{}"));
    // toColumns leaves out a column whose value is null, while toJson keeps the key with a null
    // value, so offline_since is missing from the first and present in the second. The check for a
    // non-empty list keeps the loop from passing by having nothing to look at.
    EXPECT_FALSE(settings[0].toColumns().empty());
    for (const ColumnValue& v : settings[0].toColumns()) {
        EXPECT_STRNE(v.name, "offline_since");
    }
    EXPECT_TRUE(settings[0].toJson().value(QStringLiteral("offlineSince")).isNull());
    EXPECT_TRUE(settings[0].toJson().contains(QStringLiteral("offlineSince")));

    const auto business
        = run([&](Connection& c) { return c.select(database.businessSettingsTable()); });
    ASSERT_EQ(business.size(), 1u);
    EXPECT_EQ(business[0].vatRate, 0.18);
    EXPECT_EQ(business[0].currency, QStringLiteral("TZS"));
    EXPECT_EQ(business[0].invoicePrefix, QStringLiteral("INV"));
    EXPECT_EQ(business[0].syncStatus, QStringLiteral("pending_create"));
}

TEST_F(TableWriteTest, RowReaderReadsByNameAndRefusesNull)
{
    AppDatabase& database = db();
    const auto& settings = database.userSettingsTable();
    // Columns in another order, under a prefix, as a join or an upgraded table gives them.
    const auto row = run([&](Connection& c) {
        // Stays empty if the query yields no row; the ASSERT after the run then stops the test
        // before the value is used.
        std::optional<UserSettingsTableData> out;
        // The prefix "q" makes map look for names such as "q.id". The literals differ on purpose
        // from the column types, a real 7.9 for the integer id and a text '12' for offline_since,
        // and last_online_at is left out altogether.
        c.query(
            QStringLiteral("SELECT 'sw' AS \"q.language\", '{}' AS \"q.notification_settings\", "
                           "30 AS \"q.auto_sync_interval\", 0 AS \"q.sync_on_wifi_only\", "
                           "7.9 AS \"q.id\", 'u' AS \"q.user_id\", 'b' AS \"q.business_id\", "
                           "NULL AS \"q.last_sync_at\", '12' AS \"q.offline_since\""),
            {}, [&](const Row& r) { out = settings.map(r, QStringLiteral("q")); });
        return out;
    });
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->id, 7); // a stored real is truncated
    EXPECT_EQ(row->offlineSince, 12); // a stored text is parsed
    EXPECT_FALSE(row->lastSyncAt.has_value());
    EXPECT_FALSE(row->lastOnlineAt.has_value()); // missing nullable column reads as null

    // business_id may not be null, so the row cannot be built, and the exception has to travel out
    // of the query callback and through run to reach the test.
    EXPECT_THROW(run([&](Connection& c) {
        c.query(QStringLiteral("SELECT 1 AS id, 'u' AS user_id, NULL AS business_id"), {},
            [&](const Row& r) { (void)settings.map(r); });
    }),
        NullValueException);
}

TEST(RowClassTest, TextFormEqualityAndAliases)
{
    InvoiceItemsTableData a;
    a.id = QStringLiteral("l1");
    a.quantity = 2.0;
    a.unitPrice = 1500.5;
    InvoiceItemsTableData b = a;
    EXPECT_EQ(a, b);
    // Equal objects must hash alike, or a QHash or QSet could not find them again. Nothing is
    // asked of the hashes of unequal ones.
    EXPECT_EQ(qHash(a), qHash(b));
    b.total = 1.0;
    EXPECT_NE(a, b);
    // A whole real keeps its decimal part (2.0), an empty string prints as nothing and an unset
    // nullable real prints as null. The total is still 0.0 because b is a separate copy.
    EXPECT_EQ(a.toString(),
        QStringLiteral("InvoiceItemsTableData(id: l1, invoiceId: , name: , description: , "
                       "quantity: 2.0, unitPrice: 1500.5, total: 0.0, productId: , unitCost: null)"));

    InvoicesTableCompanion holder;
    holder.id = QStringLiteral("i1");
    EXPECT_TRUE(holder.toString().endsWith(QStringLiteral("isDeleted: absent, rowid: absent)")));
    InvoicesTableCompanion same;
    same.id = QStringLiteral("i1");
    // Fields that are absent on both sides count as equal, so setting the same id is enough.
    EXPECT_EQ(holder, same);
    EXPECT_EQ(qHash(holder), qHash(same));

    int owner = 0;
    // The pointer serves purely as an identity: it holds the address of an int, so nothing in this
    // test may dereference it.
    const auto* database = reinterpret_cast<const AppDatabase*>(&owner);
    const CustomersTableTable own(database);
    const CustomersTableTable other(database);
    // "excluded" is the name under which SQLite offers the refused new row in an ON CONFLICT DO
    // UPDATE clause.
    const auto excluded = own.createAlias(QStringLiteral("excluded"));
    EXPECT_EQ(own, other);
    EXPECT_EQ(qHash(own), qHash(other));
    // An alias compares as another table, though it stands for the same one: tableName gives the
    // alias and entityName the real name.
    EXPECT_FALSE(own == *excluded);
    EXPECT_EQ(excluded->phone().tableName(), QStringLiteral("excluded"));
    EXPECT_EQ(excluded->entityName(), QStringLiteral("customers"));
}

TEST(RowClassTest, CopyWithReplacesOnlyGivenMembers)
{
    UserSettingsTableCompanion changes;
    changes.id = qint64(1);
    UserSettingsTableCompanion base
        = UserSettingsTableCompanion::insert(QStringLiteral("u"), QStringLiteral("b"));
    base.id = qint64(9);
    // The copy takes id 1 from changes over the 9 in base, keeps the user id that changes does not
    // set, and leaves language absent because neither side has it.
    const auto copy = base.copyWith(changes);
    EXPECT_EQ(copy.id.value(), 1);
    EXPECT_EQ(copy.userId.value(), QStringLiteral("u"));
    EXPECT_FALSE(copy.language.isPresent());
}

// One sale as the till records it (3 stocked lines, part paid, to a customer), through the
// sale recorder and as the same rows by bare SQLite in one transaction, same schema and
// pragmas. The recorder's figure includes its checks, documents, checksums and thread hops;
// the bare rows carry fixed payloads and checksums of about the documents' sizes.
#include "core/database/app_database.h"
#include "core/database/schema_catalog.h"
#include "core/sync/offline_policy_notifier.h"
#include "features/sales/data/sale_recorder.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>

#include "bench_tasks.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace kivora;

namespace {

// Sales per iteration. Both benchmarks use it for their loops and their item counts, which keeps
// their figures comparable.
constexpr int kSales = 500;
// Must stay equal to the 'bench-shop' spelled out in the seed and in the bare statements, or the
// recorder would look for its rows under another business.
const QString kBusiness = QStringLiteral("bench-shop");

// Rows that both benchmarks start from. A stock of 1e12 cannot run out: 500 sales of 2 take 1,000
// from each product. BM_RecordSale splits this text at semicolons, so no value in it may contain
// one.
const char* const kSeed = "INSERT INTO inventory_items (id, business_id, name, quantity, "
                          "created_at, updated_at) VALUES ('p1', 'bench-shop', 'Sugar', 1e12, 0, 0),"
                          "('p2', 'bench-shop', 'Rice', 1e12, 0, 0), ('p3', 'bench-shop', 'Oil', "
                          "1e12, 0, 0);"
                          "INSERT INTO customers (id, business_id, name, phone, created_at, "
                          "updated_at) VALUES ('c1', 'bench-shop', 'Asha', '0712', 0, 0);"
                          "INSERT INTO cash_accounts (id, business_id, name, type, created_at, "
                          "updated_at) VALUES ('pm_cash', 'bench-shop', 'Cash', 'cash', 0, 0);";

// Three lines of 2 at 1,500 come to 9,000; with 4,000 paid, the customer owes 5,000. The bare
// SQLite benchmark has these amounts written into its statements and bindings, so a change here
// has to be made there as well.
SaleDraft draft()
{
    SaleDraft d;
    // The first element names std::pair so that the list's type can be deduced; the bare braces
    // after it are converted to that type.
    for (const auto& [id, name] : { std::pair { "p1", "Sugar" }, { "p2", "Rice" }, { "p3", "Oil" } }) {
        SaleLine l;
        l.productId = QString::fromLatin1(id);
        l.name = QString::fromLatin1(name);
        l.quantity = 2;
        l.priceText = QStringLiteral("1500");
        l.productType = QStringLiteral("stock");
        // Repeats the quantity seeded for the product, so the draft and the table agree.
        l.stock = 1e12;
        d.lines.append(l);
    }
    d.customer = SaleCustomer { .id = QStringLiteral("c1"), .name = QStringLiteral("Asha") };
    d.payStatus = SalePayStatus::partial;
    d.amountPaidText = QStringLiteral("4000");
    d.payAccount = SaleAccount { QStringLiteral("pm_cash"), QStringLiteral("Cash") };
    return d;
}

void BM_RecordSale(benchmark::State& state)
{
    // Declared before the database so that it is destroyed after it, once the file is closed.
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("sales.sqlite")));
    // The seed is cut into single statements, each run by its own execute(); the empty piece after
    // the last semicolon is skipped.
    bench::await(db.run([](Connection& c) {
        for (const QString& statement : QString::fromLatin1(kSeed).split(u';', Qt::SkipEmptyParts))
            c.execute(statement);
        return 0;
    }));
    OfflinePolicyNotifier policy(db);
    // The policy is initialized before the first sale. The lambda refers to policy by reference
    // and is itself a temporary, which works because await() gives back the result, and so has
    // finished, before the statement ends.
    bench::await([&policy]() -> QCoro::Task<int> {
        co_await policy.initialize();
        co_return 0;
    }());
    // The context holds plain pointers to the database and the policy, so both must live until the
    // last sale is done.
    SaleRecordContext context;
    context.database = &db;
    context.policy = &policy;
    context.businessId = kBusiness;
    context.uid = QStringLiteral("uid-1");
    context.permissions = PermissionService::owner();
    const SaleDraft ticket = draft();
    // One after the other in the running event loop, as at the till.
    const auto sales = [&ticket, &context]() -> QCoro::Task<QString> {
        for (int i = 0; i < kSales; ++i) {
            SaleRecorder recorder;
            const SaleOutcome out = co_await recorder.record(ticket, context);
            // An empty string means success to the caller, so a failure that carries no message of
            // its own gets a fixed text; otherwise it would pass for a recorded sale.
            if (out.kind != SaleOutcome::Kind::Recorded)
                co_return out.message.isEmpty() ? QStringLiteral("not recorded") : out.message;
        }
        co_return QString();
    };
    for (auto _ : state) {
        const QString failure = bench::await(sales());
        // One failed sale stops the batch and marks the run as an error, since its time would
        // cover fewer than 500 sales.
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toUtf8().constData());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSales);
}

// Owns the connection and every statement prepared on it. The statements are finalized first
// because sqlite3_close() refuses to close a connection that still has open ones.
struct Raw {
    sqlite3* db = nullptr;
    std::vector<sqlite3_stmt*> statements;
    ~Raw()
    {
        for (sqlite3_stmt* s : statements)
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    // Compiles a statement and keeps it for the destructor, so callers must not finalize what they
    // get. The -1 tells SQLite to read the text up to its terminating zero.
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        bench::checkSqlite(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
        statements.push_back(st);
        return st;
    }
};

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so temporaries such as a joined id
// can be passed. Parameter positions start at 1.
void text(sqlite3_stmt* st, int i, const QByteArray& value)
{
    sqlite3_bind_text(st, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

// Runs a statement and resets it for the next sale. A reset keeps the bound values, so a parameter
// that is not bound again would carry over its old value.
void step(sqlite3* db, sqlite3_stmt* st)
{
    bench::checkSqlite(sqlite3_step(st), db);
    sqlite3_reset(st);
}

void BM_RecordSaleRawSqlite(benchmark::State& state)
{
    QTemporaryDir dir;
    Raw raw;
    bench::checkSqlite(sqlite3_open(dir.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &raw.db),
        raw.db);
    // Tables come first, then the indexes on them, and the statements further down can be prepared
    // only once both the tables and their columns exist.
    for (const TableSchema* schema : allTableSchemas())
        bench::checkSqlite(sqlite3_exec(raw.db, schema->createSql().toUtf8().constData(), nullptr, nullptr, nullptr),
            raw.db);
    for (const IndexDef& index : allIndexDefinitions())
        bench::checkSqlite(sqlite3_exec(raw.db, index.sql, nullptr, nullptr, nullptr), raw.db);
    // Set while no transaction is open: SQLite ignores foreign_keys inside one and cannot switch
    // the journal to WAL there.
    bench::checkSqlite(sqlite3_exec(raw.db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;", nullptr,
              nullptr, nullptr),
        raw.db);
    bench::checkSqlite(sqlite3_exec(raw.db, kSeed, nullptr, nullptr, nullptr), raw.db);
    // The amounts and the customer are literals, so just the id, the number and the two timestamps
    // are bound for each sale.
    sqlite3_stmt* invoice = raw.prepare(
        "INSERT INTO invoices (id, business_id, customer_id, customer_name, customer_phone, "
        "invoice_number, date, due_date, status, doc_type, subtotal, discount_amount, tax, total, "
        "amount_paid, payment_method, payment_account_id, note, created_by, has_return, "
        "returned_amount, credit_note_number, created_at, updated_at, server_updated_at, "
        "sync_status, local_version, is_deleted) VALUES (?, 'bench-shop', 'c1', 'Asha', '', ?, "
        "'2025-03-07T09:30:00.000', '', 'partial', 'invoice', 9000, 0, 0, 9000, 4000, 'cash', "
        "'pm_cash', '', 'uid-1', 0, 0, '', ?, ?, NULL, 'pending_update', 1, 0)");
    // Each row is named Sugar whatever its product; the ids are what differs. The total of 3,000
    // is 2 at 1,500.
    sqlite3_stmt* item = raw.prepare(
        "INSERT INTO invoice_items (id, invoice_id, name, description, quantity, unit_price, "
        "total, product_id) VALUES (?, ?, 'Sugar', '', 2, 1500, 3000, ?)");
    // The change is bound twice, once for the quantity and once for the delta that accumulates
    // beside it, as each question mark is a separate parameter.
    sqlite3_stmt* stock = raw.prepare(
        "UPDATE inventory_items SET quantity = quantity + ?, quantity_delta = quantity_delta + "
        "?, local_version = local_version + 1, sync_status = 'pending_update', updated_at = ? "
        "WHERE id = ?");
    sqlite3_stmt* customer = raw.prepare("UPDATE customers SET balance = balance + ?, "
                                         "updated_at = ? WHERE id = 'c1' AND is_deleted = 0");
    // The debt keeps the whole 9,000 with 4,000 paid, which leaves the same 5,000 that is added to
    // the customer's balance.
    sqlite3_stmt* debt = raw.prepare(
        "INSERT INTO debts (id, business_id, party_name, party_phone, party_id, type, "
        "original_amount, paid_amount, due_date, status, invoice_ref, note, created_by, "
        "debt_created_at, is_written_off, write_off_reason, written_off_by, written_off_at, "
        "interest_rate_percent, interest_period, interest_type, loan_date, created_at, "
        "updated_at, server_updated_at, sync_status, local_version, is_deleted) VALUES (?, "
        "'bench-shop', 'Asha', '', 'c1', 'receivable', 9000, 4000, '', 'current', ?, '', "
        "'uid-1', '2025-03-07T09:30:00.000', 0, '', '', '', 0, 'monthly', 'simple', '', ?, ?, "
        "NULL, 'pending_create', 1, 0)");
    sqlite3_stmt* cash = raw.prepare(
        "INSERT INTO cash_transactions (id, business_id, type, amount, from_account_id, "
        "to_account_id, description, date, reference, activity_category, created_by, "
        "created_at, updated_at, server_updated_at, sync_status, is_deleted) VALUES (?, "
        "'bench-shop', 'deposit', 4000, '', 'pm_cash', ?, '2025-03-07', ?, 'operating', "
        "'uid-1', ?, ?, NULL, 'pending_create', 0)");
    sqlite3_stmt* account = raw.prepare(
        "UPDATE cash_accounts SET balance = balance + ?, updated_at = ? WHERE id = 'pm_cash'");
    // Every queued change gets its own row here. The last column is fixed at 1, so eight values
    // are bound.
    sqlite3_stmt* entry = raw.prepare(
        "INSERT INTO sync_queue (operation_id, entity_type, entity_id, operation, payload, "
        "created_at, updated_at, checksum, local_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)");
    // A payload of the invoice document's size, and one of a delta's.
    const QByteArray invoicePayload(1400, 'x');
    const QByteArray deltaPayload("{\"quantityDelta\":-2.0}");
    const QByteArray checksum(64, 'a');
    // Adds one row to the sync queue under a fresh operation id. The type and op arguments are
    // bound with SQLITE_STATIC, without a copy, so they must outlive the step; string literals do.
    // The id and payload are copied by text().
    const auto enqueue = [&](const char* type, const QByteArray& id, const char* op,
                             const QByteArray& payload, qint64 now) {
        text(entry, 1, QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
        sqlite3_bind_text(entry, 2, type, -1, SQLITE_STATIC);
        text(entry, 3, id);
        sqlite3_bind_text(entry, 4, op, -1, SQLITE_STATIC);
        text(entry, 5, payload);
        sqlite3_bind_int64(entry, 6, now);
        sqlite3_bind_int64(entry, 7, now);
        text(entry, 8, checksum);
        step(raw.db, entry);
    };
    for (auto _ : state) {
        // One sale is 18 statements in a transaction: 11 on the invoice, items, stock, customer,
        // debt, cash and account tables, and 7 in the queue. The account update has no queue row
        // of its own.
        for (int i = 0; i < kSales; ++i) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            // Takes the first eight characters of the id in capitals, so an id that begins
            // 3f2a9c10 gives INV-202503-3F2A9C10.
            const QByteArray number = "INV-202503-" + id.left(8).toUpper();
            // Without an explicit transaction SQLite would commit after each statement, and the
            // time would be mostly that of commits.
            bench::checkSqlite(sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr), raw.db);
            text(invoice, 1, id);
            text(invoice, 2, number);
            sqlite3_bind_int64(invoice, 3, now);
            sqlite3_bind_int64(invoice, 4, now);
            step(raw.db, invoice);
            enqueue("invoice", id, "update", invoicePayload, now);
            for (const char* product : { "p1", "p2", "p3" }) {
                // A product occurs once per sale, so the invoice id joined with the product id is
                // unique, as in an id that ends in _p2.
                text(item, 1, id + "_" + product);
                text(item, 2, id);
                sqlite3_bind_text(item, 3, product, -1, SQLITE_STATIC);
                step(raw.db, item);
                sqlite3_bind_double(stock, 1, -2);
                sqlite3_bind_double(stock, 2, -2);
                sqlite3_bind_int64(stock, 3, now);
                sqlite3_bind_text(stock, 4, product, -1, SQLITE_STATIC);
                step(raw.db, stock);
                enqueue("inventory_item", product, "quantity_delta", deltaPayload, now);
            }
            // The unpaid part, 9,000 - 4,000 = 5,000. The queued payload below repeats the figure
            // as text, so the two must change together.
            sqlite3_bind_double(customer, 1, 5000);
            sqlite3_bind_int64(customer, 2, now);
            step(raw.db, customer);
            enqueue("customer", "c1", "balance_delta", "{\"balanceDelta\":5000.0}", now);
            // The debt has an id of its own and points back to the sale through the invoice
            // number, as the cash transaction does in its reference.
            const QByteArray debtId = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            text(debt, 1, debtId);
            text(debt, 2, number);
            sqlite3_bind_int64(debt, 3, now);
            sqlite3_bind_int64(debt, 4, now);
            step(raw.db, debt);
            enqueue("debt", debtId, "create", QByteArray(600, 'x'), now);
            const QByteArray cashId = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            text(cash, 1, cashId);
            text(cash, 2, "Sale " + number);
            text(cash, 3, number);
            sqlite3_bind_int64(cash, 4, now);
            sqlite3_bind_int64(cash, 5, now);
            step(raw.db, cash);
            // The same 4,000 that the cash row records as a deposit, so the account balance
            // matches its transactions.
            sqlite3_bind_double(account, 1, 4000);
            sqlite3_bind_int64(account, 2, now);
            step(raw.db, account);
            enqueue("cash_transaction", cashId, "create", QByteArray(300, 'x'), now);
            bench::checkSqlite(sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr), raw.db);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSales);
}

} // namespace

// One iteration is a batch of 500 sales, and each of the seven repetitions calls the function
// again with a new folder and database. More iterations would go on adding rows to the same
// tables.
BENCHMARK(BM_RecordSale)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
// Registered with the same settings as the recorder, so that both time one batch on a newly seeded
// database.
BENCHMARK(BM_RecordSaleRawSqlite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

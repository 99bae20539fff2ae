/*
 * Measures what the application's database layer costs over plain SQLite by timing the same 10,000
 * small transactions both ways. Each transaction upserts one customer and adds one sync queue row,
 * and both sides take their rows from the same builders in bench_support. Both benchmarks create a
 * new database in a temporary directory and close it again with the clock paused, while building
 * the rows stays inside the timed loop. A change to the work done on one side has to be made on
 * the other too, or the two times stop being comparable.
 */
#include "bench_support.h"

#include "core/database/schema_migrator.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace kivora;

namespace {

// Also the factor that turns iterations into items, so the reported items per second are
// transactions per second. With 500 customers, i % kCustomers comes back to the same customer 20
// times in a run.
constexpr int kTransactions = 10000;
// Upserts cycle over this many customers, so most of them update an existing row.
constexpr int kCustomers = 500;

void BM_DatabaseWritePath(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("kivora_db.sqlite")));
        // Waiting for an empty job means the database has already served a request before the
        // clock starts, so work done ahead of the first job is not charged to the loop.
        bench::await(db->run([](Connection&) {}));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        state.ResumeTiming();

        // The database and time stamp are parameters, not captures, because a coroutine keeps its
        // parameters in its own frame while captures stay in the lambda object. The database
        // itself is passed by reference and has to outlive the task.
        auto loop = [](AppDatabase& database, qint64 stamp) -> QCoro::Task<void> {
            for (int i = 0; i < kTransactions; ++i) {
                auto customer = bench::customerRow(i % kCustomers, QStringLiteral("b1"), stamp);
                auto entry = bench::queueEntry(i, stamp);
                // Awaiting each transaction before starting the next keeps one in flight at a
                // time, as in the raw loop. The rows are captured by value, so the job carries its
                // own copies.
                co_await database.transaction([&database, customer, entry](Connection& c) {
                    c.upsert(database.customersTable(), customer);
                    c.insert(database.syncQueueTable(), entry);
                });
            }
        };
        bench::await(loop(*db, now));

        state.PauseTiming();
        // Destroys the database while its directory still exists and the clock is stopped.
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTransactions);
}

// Binds text as UTF-8. SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because
// the byte array is gone when this function returns, well before the statement is stepped. An
// empty string is bound as empty text, not as NULL.
void bindText(sqlite3_stmt* st, int i, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// The same two statements on a bare connection with the same pragmas and schema.
void BM_RawSqliteWritePath(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        bench::checkSqlite(
            sqlite3_open(dir.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db), db);
        // Tables come first, since an index can only be created on a table that exists.
        for (const TableSchema* schema : allTableSchemas()) {
            bench::checkSqlite(sqlite3_exec(
                      db, schema->createSql().toUtf8().constData(), nullptr, nullptr, nullptr),
                db);
        }
        for (const IndexDef& index : allIndexDefinitions()) {
            bench::checkSqlite(sqlite3_exec(db, index.sql, nullptr, nullptr, nullptr), db);
        }
        bench::checkSqlite(sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;", nullptr,
                  nullptr, nullptr),
            db);
        sqlite3_stmt* upsert = nullptr;
        sqlite3_stmt* enqueue = nullptr;
        // Compiled once and reused for every row, so parsing is not timed. It can only be prepared
        // after the schema exists. On a known id the conflict clause overwrites the other 19
        // columns of the existing row with the values just offered, which SQLite calls excluded.
        bench::checkSqlite(
            sqlite3_prepare_v2(db,
                "INSERT INTO customers (id, business_id, name, phone, email, balance, "
                "last_transaction_date, "
                "tags, is_organisation, tin_number, address, credit_limit, created_by, "
                "assigned_to_user_id, "
                "created_at, updated_at, server_updated_at, sync_status, local_version, "
                "is_deleted) VALUES "
                "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO "
                "UPDATE SET "
                "business_id = excluded.business_id, name = excluded.name, phone = excluded.phone, "
                "email = excluded.email, balance = excluded.balance, "
                "last_transaction_date = excluded.last_transaction_date, tags = excluded.tags, "
                "is_organisation = excluded.is_organisation, tin_number = excluded.tin_number, "
                "address = excluded.address, credit_limit = excluded.credit_limit, "
                "created_by = excluded.created_by, assigned_to_user_id = "
                "excluded.assigned_to_user_id, "
                "created_at = excluded.created_at, updated_at = excluded.updated_at, "
                "server_updated_at = excluded.server_updated_at, sync_status = "
                "excluded.sync_status, "
                "local_version = excluded.local_version, is_deleted = excluded.is_deleted",
                -1, &upsert, nullptr),
            db);
        bench::checkSqlite(sqlite3_prepare_v2(db,
                  "INSERT INTO sync_queue (operation_id, entity_type, entity_id, operation, "
                  "payload, created_at, "
                  "updated_at, checksum, local_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  -1, &enqueue, nullptr),
            db);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        state.ResumeTiming();

        for (int i = 0; i < kTransactions; ++i) {
            const auto c = bench::customerRow(i % kCustomers, QStringLiteral("b1"), now);
            const auto e = bench::queueEntry(i, now);
            // The explicit transaction joins both statements in one commit. Without it SQLite
            // would commit each on its own, 20,000 commits in place of 10,000.
            bench::checkSqlite(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
            // Parameter numbers start at 1 and follow the column list of the prepared text, so 6
            // is balance and 12 is credit_limit. A column added or moved there shifts the numbers
            // here.
            bindText(upsert, 1, c.id.value());
            bindText(upsert, 2, c.businessId.value());
            bindText(upsert, 3, c.name.value());
            bindText(upsert, 4, c.phone.value());
            bindText(upsert, 5, c.email.value());
            sqlite3_bind_double(upsert, 6, c.balance.value());
            bindText(upsert, 7, c.lastTransactionDate.value());
            bindText(upsert, 8, c.tags.value());
            sqlite3_bind_int64(upsert, 9, c.isOrganisation.value());
            bindText(upsert, 10, c.tinNumber.value());
            bindText(upsert, 11, c.address.value());
            sqlite3_bind_double(upsert, 12, c.creditLimit.value());
            bindText(upsert, 13, c.createdBy.value());
            bindText(upsert, 14, c.assignedToUserId.value());
            sqlite3_bind_int64(upsert, 15, c.createdAt.value());
            sqlite3_bind_int64(upsert, 16, c.updatedAt.value());
            sqlite3_bind_null(upsert, 17);
            bindText(upsert, 18, c.syncStatus.value());
            sqlite3_bind_int64(upsert, 19, c.localVersion.value());
            sqlite3_bind_int64(upsert, 20, c.isDeleted.value());
            bench::checkSqlite(sqlite3_step(upsert), db);
            // A statement that has been stepped must be reset before new values can be bound to it
            // in the next round.
            sqlite3_reset(upsert);
            bindText(enqueue, 1, e.operationId.value());
            bindText(enqueue, 2, e.entityType.value());
            bindText(enqueue, 3, e.entityId.value());
            bindText(enqueue, 4, e.operation.value());
            bindText(enqueue, 5, e.payload.value());
            sqlite3_bind_int64(enqueue, 6, e.createdAt.value());
            sqlite3_bind_int64(enqueue, 7, e.updatedAt.value());
            bindText(enqueue, 8, e.checksum.value());
            sqlite3_bind_int64(enqueue, 9, e.localVersion.value());
            bench::checkSqlite(sqlite3_step(enqueue), db);
            sqlite3_reset(enqueue);
            bench::checkSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }

        state.PauseTiming();
        // Statements are finalized first because sqlite3_close refuses to close a connection that
        // still has any.
        sqlite3_finalize(upsert);
        sqlite3_finalize(enqueue);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTransactions);
}

} // namespace

// Each repetition is a single pass over a new database, and only the aggregates of the five, such
// as mean and median, are printed.
BENCHMARK(BM_DatabaseWritePath)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RawSqliteWritePath)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

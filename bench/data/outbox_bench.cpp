// The offline-first write path against the same statements on a bare SQLite connection, and
// the push loop's queue read on a long queue.

#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/database/schema_catalog.h"
#include "core/sync/engine_queue.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_utils.h"

#include "bench_tasks.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace kivora;

namespace {

// Both write benchmarks use this count, so their times and their writes per second can be compared
// directly.
constexpr int kWrites = 10'000;

// Both write paths build their payload here, so the text they hash and store has the same shape.
// Each arg call fills the lowest marker left, and %2 stands twice: n = 7 gives the name "Customer
// 7" and the phone "07127".
QString customerPayload(const QString& id, int n, qint64 version)
{
    return QStringLiteral("{\"id\":\"%1\",\"name\":\"Customer %2\",\"phone\":\"0712%2\","
                          "\"balance\":0.0,\"localVersion\":%3}")
        .arg(id)
        .arg(n)
        .arg(version);
}

// The same two statements per write as the write path (customer upsert, outbox insert), each in
// its own transaction, with the database's pragmas, tables and indexes, and the same values made
// per write (record id, operation id, payload, checksum).
void BM_RawSqliteWritePath(benchmark::State& state)
{
    for (auto _ : state) {
        // Creating the file, its schema and the prepared statements is kept out of the measured
        // time.
        state.PauseTiming();
        // Every iteration gets a folder of its own, so the inserts start on empty tables.
        QTemporaryDir dir(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"));
        sqlite3* db = nullptr;
        bench::checkSqlite(
            sqlite3_open(dir.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db), db);
        // Tables come first, because an index can only be created on a table that exists.
        for (const TableSchema* table : allTableSchemas()) {
            bench::checkSqlite(sqlite3_exec(
                      db, table->createSql().toUtf8().constData(), nullptr, nullptr, nullptr),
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
        sqlite3_stmt* begin = nullptr;
        sqlite3_stmt* commit = nullptr;
        // Each id bound below is a new UUID, so the plain insert is what runs here. The conflict
        // clause needs a unique key on id, or preparing the statement fails.
        bench::checkSqlite(
            sqlite3_prepare_v2(db,
                "INSERT INTO customers (id, business_id, name, phone, created_at, updated_at, "
                "server_updated_at, sync_status, local_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                "ON CONFLICT(id) DO UPDATE SET business_id = excluded.business_id, "
                "name = excluded.name, phone = excluded.phone, created_at = excluded.created_at, "
                "updated_at = excluded.updated_at, server_updated_at = excluded.server_updated_at, "
                "sync_status = excluded.sync_status, local_version = excluded.local_version",
                -1, &upsert, nullptr),
            db);
        bench::checkSqlite(
            sqlite3_prepare_v2(db,
                "INSERT INTO sync_queue (operation_id, entity_type, entity_id, operation, payload, "
                "created_at, updated_at, checksum, local_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                "?) "
                "ON CONFLICT(operation_id) DO UPDATE SET entity_type = excluded.entity_type, "
                "entity_id = excluded.entity_id, operation = excluded.operation, "
                "payload = excluded.payload, created_at = excluded.created_at, "
                "updated_at = excluded.updated_at, checksum = excluded.checksum, "
                "local_version = excluded.local_version",
                -1, &enqueue, nullptr),
            db);
        // BEGIN and COMMIT are prepared as well, so the loop doesn't parse any SQL text again.
        bench::checkSqlite(sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr), db);
        bench::checkSqlite(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db);
        state.ResumeTiming();

        for (int n = 0; n < kWrites; ++n) {
            // One reading of the clock serves the created and updated times of both rows.
            const qint64 now = microsToMillis(systemMicros());
            const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            const QString payload = customerPayload(QString::fromLatin1(id), n, 1);
            const QByteArray payloadUtf8 = payload.toUtf8();
            // The checksum is taken over the same text that is bound as the payload, so the two
            // must be changed together.
            const QByteArray checksum = SyncUtils::sha256(payload).toLatin1();
            const QByteArray operationId
                = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            const QByteArray name = QByteArrayLiteral("Customer ") + QByteArray::number(n);
            const QByteArray phone = QByteArrayLiteral("0712") + QByteArray::number(n);
            sqlite3_step(begin);
            sqlite3_reset(begin);
            // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, while
            // SQLITE_STATIC is enough for literals, which live as long as the program. A reset
            // keeps old bindings, so each pass binds every parameter again.
            sqlite3_bind_text(upsert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(upsert, 2, "biz-1", -1, SQLITE_STATIC);
            sqlite3_bind_text(upsert, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(upsert, 4, phone.constData(), int(phone.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(upsert, 5, now);
            sqlite3_bind_int64(upsert, 6, now);
            // Null here matches the empty serverUpdatedAt that writeCustomers sets.
            sqlite3_bind_null(upsert, 7);
            sqlite3_bind_text(upsert, 8, "pending_create", -1, SQLITE_STATIC);
            sqlite3_bind_int64(upsert, 9, 1);
            bench::checkSqlite(sqlite3_step(upsert), db);
            // A statement has to be reset after its step before new values can be bound; without
            // this the binds of the next pass would fail.
            sqlite3_reset(upsert);
            sqlite3_bind_text(
                enqueue, 1, operationId.constData(), int(operationId.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(enqueue, 2, "customer", -1, SQLITE_STATIC);
            sqlite3_bind_text(enqueue, 3, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(enqueue, 4, "create", -1, SQLITE_STATIC);
            sqlite3_bind_text(
                enqueue, 5, payloadUtf8.constData(), int(payloadUtf8.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(enqueue, 6, now);
            sqlite3_bind_int64(enqueue, 7, now);
            sqlite3_bind_text(
                enqueue, 8, checksum.constData(), int(checksum.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(enqueue, 9, 1);
            // The queue entry goes in before the COMMIT, so the customer and its entry are stored
            // together or not at all.
            bench::checkSqlite(sqlite3_step(enqueue), db);
            sqlite3_reset(enqueue);
            // Each pass commits by itself, so one iteration pays for 10,000 commits. Grouping the
            // writes would no longer match the one transaction per save on the other side.
            bench::checkSqlite(sqlite3_step(commit), db);
            sqlite3_reset(commit);
        }

        state.PauseTiming();
        // Statements are finalized before the connection is closed, because sqlite3_close refuses
        // with SQLITE_BUSY and leaves the connection open while one remains.
        for (sqlite3_stmt* s : { upsert, enqueue, begin, commit }) {
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        state.ResumeTiming();
    }
    // One iteration counts as 10,000 items, which turns the reported rate into writes per second.
    state.SetItemsProcessed(state.iterations() * kWrites);
}

// Saves count customers strictly one after another. The writer and the DAO are held by reference,
// so both must outlive the task; BM_OutboxWrite ensures that by awaiting it while they are in
// scope.
QCoro::Task<int> writeCustomers(OfflineFirstWriter& writer, CustomerDao& dao, int count)
{
    // The callbacks copy this pointer, so they don't hold a reference into the coroutine's own
    // parameters.
    CustomerDao* d = &dao;
    for (int n = 0; n < count; ++n) {
        // The payload and the row both take their id from the SaveStamp, so they name the same
        // record. The three callbacks look up the stored version, build the payload and write the
        // row.
        auto task = writer.save(
            outbox::entity::customer, QString(),
            [d](Connection& c, const QString& id) -> std::optional<StoredVersion> {
                // A missing row becomes an empty optional, which keeps "no such record" apart from
                // a record with some version.
                const auto row = d->getById(c, id);
                return row ? std::optional(StoredVersion { row->localVersion, row->createdAt })
                           : std::nullopt;
            },
            [n](const SaveStamp& s) { return customerPayload(s.id, n, s.localVersion); },
            [d, n](Connection& c, const SaveStamp& s) {
                // The id, times, status and version come from the stamp and not from fresh values,
                // so the row agrees with the payload built from the same stamp. Name and phone
                // follow the raw path: n = 7 gives "Customer 7" and "07127".
                CustomersTableCompanion row;
                row.id = s.id;
                row.businessId = QStringLiteral("biz-1");
                row.name = QStringLiteral("Customer %1").arg(n);
                row.phone = QStringLiteral("0712%1").arg(n);
                row.createdAt = s.createdAt;
                row.updatedAt = s.now;
                row.serverUpdatedAt = std::optional<qint64>();
                row.syncStatus = s.syncStatus;
                row.localVersion = s.localVersion;
                d->upsert(c, row);
            });
        // Awaiting inside the loop keeps a single save in flight; starting them all first would
        // measure a different load.
        co_await task;
    }
    co_return count;
}

// kWrites creates through the write path: policy check, ids, payload and checksum, the row and
// the entry in one transaction each, awaited one after another as a screen would.
void BM_OutboxWrite(benchmark::State& state)
{
    for (auto _ : state) {
        // Opening the database and loading the policy happen while the clock is stopped.
        state.PauseTiming();
        QTemporaryDir dir(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"));
        auto db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("kivora_db.sqlite")));
        OfflinePolicyNotifier policy(*db);
        // Awaited before the writer is built, so the policy's start-up can't run into the measured
        // writes.
        bench::await(policy.initialize().then([] { return 0; }));
        OfflineFirstWriter writer(*db, policy);
        state.ResumeTiming();

        // The only measured step: it returns once all the saves have finished.
        benchmark::DoNotOptimize(bench::await(writeCustomers(writer, db->customerDao(), kWrites)));

        state.PauseTiming();
        // The database is closed and destroyed before the temporary folder goes out of scope, and
        // with the clock stopped.
        db->close();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}

// 20 due entries behind 99,980 that wait for their retry time.
void fillLargeQueue(AppDatabase& db)
{
    SyncQueueDao* queue = &db.syncQueueDao();
    // All 100,000 entries go into one transaction, so filling costs a single commit.
    bench::await(db.transaction([queue](Connection& c) {
        const qint64 now = microsToMillis(systemMicros());
        const QString payload = QStringLiteral("{\"quantityDelta\":-1.0}");
        const QString checksum = SyncUtils::sha256(payload);
        // Entries 0 to 99,979 share 500 records, so each has 199 or 200 of them: n = 0, 500, 1000
        // and so on all belong to item-0. Entries 99,980 to 99,999 are the 20 due ones. The
        // benchmarks check for exactly 20, so this split, their limit and their check must change
        // together.
        for (int n = 0; n < 100'000; ++n) {
            SyncQueueTableCompanion e;
            e.operationId = QStringLiteral("op-%1").arg(n);
            e.entityType = QStringLiteral("inventory_item");
            // The due ones are records of their own: a record's later change waits behind
            // its earlier ones.
            e.entityId = n < 99'980 ? QStringLiteral("item-%1").arg(n % 500)
                                    : QStringLiteral("due-item-%1").arg(n);
            e.operation = QStringLiteral("quantity_delta");
            e.payload = payload;
            // Creation times rise by one millisecond per entry, from 100 seconds before now to 1
            // ms before it. The due entries are therefore the newest, behind the whole backlog in
            // order of age.
            e.createdAt = now - 100'000 + n;
            e.updatedAt = now;
            e.checksum = checksum;
            e.localVersion = qint64(0);
            // All but the last 20 wait for a retry an hour ahead.
            if (n < 99'980) {
                // Only the waiting entries get a retry time and an attempt; the last 20 leave both
                // fields unset.
                e.nextRetryAt = now + 3'600'000;
                e.attempts = qint64(1);
            }
            queue->enqueue(c, e);
        }
        return 0;
    }));
}

// The outbox's read of due entries on that queue.
void BM_FetchPendingLargeQueue(benchmark::State& state)
{
    QTemporaryDir dir(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"));
    AppDatabase db(dir.filePath(QStringLiteral("kivora_db.sqlite")));
    SyncQueueDao* queue = &db.syncQueueDao();
    // Filled once ahead of the loop, so the cost of the inserts stays out of the figure.
    fillLargeQueue(db);

    size_t taken = 0;
    for (auto _ : state) {
        // The measured time includes handing the work to the database and awaiting its answer, not
        // just the SQL.
        const auto rows
            = bench::await(db.run([queue](Connection& c) { return queue->fetchPending(c, 20); }));
        taken = rows.size();
        benchmark::DoNotOptimize(taken);
    }
    // Holds the count of the last iteration. A short read would look fast, so it is reported as an
    // error and not as a result.
    if (taken != 20) {
        state.SkipWithError("fetchPending did not return the 20 due entries");
    }
    db.close();
}

// The same queue read by the sync engine's push loop: the due batch and its records' open
// entries.
void BM_ReadDueLargeQueue(benchmark::State& state)
{
    QTemporaryDir dir(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"));
    AppDatabase db(dir.filePath(QStringLiteral("kivora_db.sqlite")));
    fillLargeQueue(db);
    const EngineQueue queue(db);
    // The callback copies this pointer; the queue and the database it reads from stay alive until
    // the end of the function.
    const EngineQueue* engine = &queue;
    // Read after the fill, so it isn't earlier than the entries' own times. Keeping it fixed gives
    // every iteration the same question, however long the run lasts.
    const qint64 now = microsToMillis(systemMicros());
    size_t taken = 0;
    for (auto _ : state) {
        const DueBatch batch = bench::await(db.run([engine, now](Connection& c) {
            return engine->readDue(c, now, 20, QStringLiteral("b1"), {});
        }));
        // Both lists count, since a due entry may land in either; together they must reach the
        // limit of 20.
        taken = batch.ready.size() + batch.setAside.size();
        benchmark::DoNotOptimize(taken);
    }
    if (taken != 20) {
        state.SkipWithError("readDue did not read the 20 due entries");
    }
    db.close();
}

} // namespace

// One iteration is already 10,000 writes, so it runs once per repetition, and five repetitions
// show the spread.
BENCHMARK(BM_RawSqliteWritePath)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_OutboxWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
// No iteration count is set for the two reads: a single one is short, so the library chooses how
// many to run.
BENCHMARK(BM_FetchPendingLargeQueue)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_ReadDueLargeQueue)->Unit(benchmark::kMicrosecond)->Repetitions(5);

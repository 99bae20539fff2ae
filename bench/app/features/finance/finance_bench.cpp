// The cash writer against the same statements on a bare SQLite connection, and the cash flow
// figures of a busy business: how long a recorded transaction takes to reach the account list,
// and the totals over every loaded transaction.

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/schema_catalog.h"
#include "core/providers/business_context_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_providers.h"
#include "core/sync/sync_utils.h"
#include "features/finance/data/cash_flow_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/data/sync_cash_repository.h"
#include "ledger/cash_mappers.h"

#include "bench_tasks.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace kivora;

namespace {

// Each writer benchmark builds a fresh database in a temporary folder with the clock paused, then
// times one batch of 10,000 transfers that run strictly in sequence. The bare SQLite variant feeds
// the same generated transfers through prepared statements, so the difference between the two is
// what the repository and database layers add. The third benchmark fills a business through the
// DAO, reads it through a provider container and pumps the event loop until the lists are loaded.
// After that it either computes figures in memory or commits a deposit and waits for the account
// list to change.
constexpr int kTransfers = 10'000;
constexpr int kAccounts = 20;
constexpr int kLoaded = 100'000;
const QString kBusiness = QStringLiteral("biz-1");

// The number is padded to two digits, so account(1) is named "Account 01". No id is set here;
// callers take the one saveAccount returns.
CashAccount account(int i)
{
    CashAccount::Fields f;
    f.name = QStringLiteral("Account %1").arg(i, 2, 10, QLatin1Char('0'));
    f.balance = 1'000'000;
    return CashAccount(f);
}

// Amount and date depend on n alone, so both writers get the same workload. For n = 57 the amount
// is 100 + 7 = 107 and the day is 1 + 1 = 2, giving 2026-03-02. Days stay within 1 to 28.
CashTransaction transfer(const QString& from, const QString& to, int n)
{
    CashTransaction::Fields f;
    f.type = CashTransactionType::transfer;
    f.amount = 100 + n % 50;
    f.fromAccountId = from;
    f.toAccountId = to;
    f.date = QStringLiteral("2026-03-%1").arg(1 + n % 28, 2, 10, QLatin1Char('0'));
    f.description = QStringLiteral("Transfer %1").arg(n);
    return CashTransaction(f);
}

// The account ids are taken by value because the coroutine frame must keep them across
// suspensions. The repository is only referenced, so it has to outlive the task. Awaiting inside
// the loop means a transfer starts only after the one before it has finished.
QCoro::Task<int> addTransfers(const SyncCashRepository& repo, QString a, QString b, int count)
{
    for (int n = 0; n < count; ++n) {
        auto task = repo.addTransaction(transfer(a, b, n));
        co_await task;
    }
    co_return count;
}

// kTransfers transfers through the writer: policy check, account checks, the row, both
// balance increments and the outbox entry in one transaction each, one after another.
void BM_AddTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"));
        // The database file lives inside dir, which is declared first and therefore removed only
        // after the database object is gone.
        auto db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("kivora_db.sqlite")));
        OfflinePolicyNotifier policy(*db);
        // The then step gives the task an int result, so await has a value to hand back.
        bench::await(policy.initialize().then([] { return 0; }));
        const SyncCashRepository repo(kBusiness, *db, policy);
        const QString a = bench::await(repo.saveAccount(account(1)));
        const QString b = bench::await(repo.saveAccount(account(2)));
        state.ResumeTiming();

        benchmark::DoNotOptimize(bench::await(addTransfers(repo, a, b, kTransfers)));

        // Closing the database is kept off the clock, so the result covers the transfers and not
        // the shutdown.
        state.PauseTiming();
        db->close();
        db.reset();
        state.ResumeTiming();
    }
    // One iteration counts as 10,000 items, which makes the reported rate transfers per second
    // rather than batches per second.
    state.SetItemsProcessed(state.iterations() * kTransfers);
}

// The same statements per transfer on a bare connection with the database's pragmas, tables
// and indexes: the retry and account reads, the row, two increments and the outbox entry.
void BM_AddTransactionRawSqlite(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"));
        sqlite3* db = nullptr;
        bench::checkSqlite(
            sqlite3_open(dir.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db), db);
        // Tables come before indexes, because an index can only be created on a table that exists.
        for (const TableSchema* table : allTableSchemas())
            bench::checkSqlite(sqlite3_exec(
                      db, table->createSql().toUtf8().constData(), nullptr, nullptr, nullptr),
                db);
        for (const IndexDef& index : allIndexDefinitions())
            bench::checkSqlite(sqlite3_exec(db, index.sql, nullptr, nullptr, nullptr), db);
        // This runs outside a transaction: SQLite ignores a change of foreign_keys inside one and
        // can't switch to WAL there.
        bench::checkSqlite(sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;", nullptr,
                  nullptr, nullptr),
            db);
        // Both accounts start at 1,000,000, the balance account() gives to the writer's accounts.
        // Their fixed ids "a" and "b" are the ones the loop binds below.
        bench::checkSqlite(sqlite3_exec(db,
                  "INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, "
                  "updated_at) VALUES ('a', 'biz-1', 'A', 'Cash', 1000000, 0, 0), "
                  "('b', 'biz-1', 'B', 'Cash', 1000000, 0, 0)",
                  nullptr, nullptr, nullptr),
            db);
        // A length of -1 makes SQLite read the text up to its terminating zero. The caller owns
        // the returned statement and has to finalize it before the connection is closed.
        const auto prepare = [db](const char* sql) {
            sqlite3_stmt* s = nullptr;
            bench::checkSqlite(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
            return s;
        };
        // Statements are prepared once, ahead of the timed loop, so parsing and planning the SQL
        // is not part of the cost per transfer.
        sqlite3_stmt* begin = prepare("BEGIN");
        sqlite3_stmt* commit = prepare("COMMIT");
        // The loop looks up a new UUID every time, so this read normally finds nothing. It pays
        // for the lookup that detects a retry.
        sqlite3_stmt* findTx = prepare("SELECT * FROM cash_transactions WHERE id = ?");
        sqlite3_stmt* findAccount
            = prepare("SELECT * FROM cash_accounts WHERE business_id = ? AND id = ?");
        // The conflict branch updates three columns only. With a new id per transfer the plain
        // insert is the path that gets measured.
        sqlite3_stmt* insertTx = prepare(
            "INSERT INTO cash_transactions (id, business_id, type, amount, from_account_id, "
            "to_account_id, description, date, reference, activity_category, created_by, "
            "created_at, updated_at, server_updated_at, sync_status, is_deleted) VALUES (?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
            "business_id = excluded.business_id, type = excluded.type, amount = excluded.amount");
        // The increment is done in SQL, so no balance has to be read and written back by the
        // caller.
        sqlite3_stmt* adjust = prepare("UPDATE cash_accounts SET balance = balance + ?, "
                                       "updated_at = ? WHERE business_id = ? AND id = ?");
        sqlite3_stmt* enqueue = prepare(
            "INSERT INTO sync_queue (operation_id, entity_type, entity_id, operation, payload, "
            "created_at, updated_at, checksum, local_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Rows of a SELECT are stepped through and dropped. A successful run ends with
        // SQLITE_DONE, which checkSqlite therefore has to accept alongside SQLITE_OK. The reset
        // matters because SQLite refuses new bindings on a statement that is still in progress; it
        // leaves the old bindings in place.
        const auto run = [db](sqlite3_stmt* s) {
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) { }
            bench::checkSqlite(rc, db);
            sqlite3_reset(s);
        };
        state.ResumeTiming();

        for (int n = 0; n < kTransfers; ++n) {
            // Building the transfer, its JSON and its hash happens on the clock, since this work
            // belongs to recording a transfer and not to the setup.
            const qint64 now = microsToMillis(systemMicros());
            const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            const CashTransaction t = transfer(QStringLiteral("a"), QStringLiteral("b"), n)
                                          .copyWith({ .id = QString::fromLatin1(id) });
            const QString payload = QString::fromUtf8(OrderedJson::write(t.toFirestore()));
            const QByteArray payloadUtf8 = payload.toUtf8();
            // The hash is taken over the same text that is stored as the payload, so the two
            // agree.
            const QByteArray checksum = SyncUtils::sha256(payload).toLatin1();
            const QByteArray operationId
                = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            const QByteArray description = t.description().toUtf8();
            const QByteArray date = t.date().toUtf8();
            // Everything up to the commit is one transaction: the row, both balances and the queue
            // entry are stored together or not at all.
            run(begin);
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which suits buffers that live
            // for one pass of the loop. The literals below use SQLITE_STATIC because they last for
            // the whole program and need no copy.
            sqlite3_bind_text(findTx, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            run(findTx);
            for (const char* acc : { "a", "b" }) {
                sqlite3_bind_text(findAccount, 1, "biz-1", -1, SQLITE_STATIC);
                sqlite3_bind_text(findAccount, 2, acc, -1, SQLITE_STATIC);
                run(findAccount);
            }
            sqlite3_bind_text(insertTx, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insertTx, 2, "biz-1", -1, SQLITE_STATIC);
            sqlite3_bind_text(insertTx, 3, "transfer", -1, SQLITE_STATIC);
            sqlite3_bind_double(insertTx, 4, t.amount());
            sqlite3_bind_text(insertTx, 5, "a", -1, SQLITE_STATIC);
            sqlite3_bind_text(insertTx, 6, "b", -1, SQLITE_STATIC);
            sqlite3_bind_text(
                insertTx, 7, description.constData(), int(description.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insertTx, 8, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insertTx, 9, "", -1, SQLITE_STATIC);
            sqlite3_bind_text(insertTx, 10, "operating", -1, SQLITE_STATIC);
            sqlite3_bind_text(insertTx, 11, "", -1, SQLITE_STATIC);
            sqlite3_bind_int64(insertTx, 12, now);
            sqlite3_bind_int64(insertTx, 13, now);
            sqlite3_bind_null(insertTx, 14);
            sqlite3_bind_text(insertTx, 15, "pending_create", -1, SQLITE_STATIC);
            sqlite3_bind_int64(insertTx, 16, 0);
            run(insertTx);
            // One amount leaves "a" and enters "b". For n = 7 that is -107 and +107, so the sum of
            // the two balances stays the same.
            for (const auto& [acc, delta] :
                { std::pair { "a", -t.amount() }, std::pair { "b", t.amount() } }) {
                sqlite3_bind_double(adjust, 1, delta);
                sqlite3_bind_int64(adjust, 2, now);
                sqlite3_bind_text(adjust, 3, "biz-1", -1, SQLITE_STATIC);
                sqlite3_bind_text(adjust, 4, acc, -1, SQLITE_STATIC);
                run(adjust);
            }
            sqlite3_bind_text(
                enqueue, 1, operationId.constData(), int(operationId.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(enqueue, 2, "cash_transaction", -1, SQLITE_STATIC);
            // The queue entry carries the id of the row just inserted, while its own operation id
            // is a separate UUID.
            sqlite3_bind_text(enqueue, 3, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(enqueue, 4, "create", -1, SQLITE_STATIC);
            sqlite3_bind_text(
                enqueue, 5, payloadUtf8.constData(), int(payloadUtf8.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(enqueue, 6, now);
            sqlite3_bind_int64(enqueue, 7, now);
            sqlite3_bind_text(
                enqueue, 8, checksum.constData(), int(checksum.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(enqueue, 9, 1);
            run(enqueue);
            // Committing inside the loop gives 10,000 separate transactions, as in the writer's
            // benchmark. Moving it outside would spread one commit over the whole batch and make
            // the comparison meaningless.
            run(commit);
        }

        state.PauseTiming();
        // Statements go first: sqlite3_close returns SQLITE_BUSY and leaves the connection open
        // while any of them is unfinalized.
        for (sqlite3_stmt* s : { begin, commit, findTx, findAccount, insertTx, adjust, enqueue })
            sqlite3_finalize(s);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTransfers);
}

// A business of 20 accounts and 100,000 transactions, with the providers of the cash flow
// screen on a container. Arg 0: one addTransaction commit until cashAccountListProvider holds
// the new list, on the UI thread. Arg 1: total cash, the month's flows and one account's list
// over the loaded transactions.
class BusyBusiness {
public:
    // The order of the steps matters: the container is built over the open database, accounts are
    // saved to get their ids, transactions refer to those ids, and only then are the lists
    // awaited.
    explicit BusyBusiness(bool watchTransactions)
        : dir_(bench::benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"))
        , db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("kivora_db.sqlite"))))
    {
        AppDatabase* database = db_.get();
        // The overrides hold a plain pointer to the database, so the container must not outlive
        // db_.
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            offlinePolicyProvider.overrideWith(
                [database](Ref) { return std::make_unique<OfflinePolicyNotifier>(*database); }),
            currentBusinessIdProvider.overrideWithValue(kBusiness),
        });
        repo_ = container_->read(cashRepositoryProvider);
        for (int i = 0; i < kAccounts; ++i)
            ids_.append(bench::await(repo_->saveAccount(account(i))));
        const CashFlowDao* dao = &db_->cashFlowDao();
        const QStringList ids = ids_;
        // The rows go straight through the DAO in a single transaction, which avoids 100,000
        // commits and bypasses the repository's addTransaction. They are marked synced rather than
        // pending.
        bench::await(db_->transaction([dao, ids](Connection& c) {
            for (int n = 0; n < kLoaded; ++n) {
                // Each transfer goes from one account to the next and wraps at the end: n = 0 uses
                // accounts 0 and 1, n = 19 uses 19 and 0.
                const CashTransaction t = transfer(ids[n % kAccounts], ids[(n + 1) % kAccounts], n)
                                              .copyWith({ .id = QStringLiteral("t-%1").arg(n) });
                dao->upsertTransaction(c,
                    CashTransactionMapper::toCompanion(
                        t, kBusiness, n, std::nullopt, outbox::rowStatus::synced, n));
            }
            return 0;
        }));
        // Reading this provider here is what brings the full transaction list into play. Without
        // the flag the constructor leaves it unread, so a later commit can be timed without it.
        if (watchTransactions)
            waitFor([this] {
                return loadedTransactions(container_->read(cashTransactionListProvider)).size()
                    == size_t(kLoaded);
            });
        waitFor([this] { return listed(cashAccountListProvider) == size_t(kAccounts); });
    }

    // A provider that is still loading or has failed counts as 0, so the result can't be told
    // apart from an empty list.
    template <class P> size_t listed(const P& provider)
    {
        const auto v = container_->read(provider);
        return v.isData() ? v.valueOrNull()->size() : 0;
    }

    // Keeps the event loop turning so that pending results can be delivered to the providers. It
    // returns once done is true or 60 seconds have passed, and does not report which.
    void waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    ProviderContainer& container() { return *container_; }
    const SyncCashRepository& repo() { return *repo_; }
    const QStringList& ids() const { return ids_; }

private:
    // Members are destroyed from the bottom up, so the repository and container go before the
    // database they use, and the folder goes last. Keep this order when adding members.
    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
    std::shared_ptr<const SyncCashRepository> repo_;
    QStringList ids_;
};

void BM_AccountBalances(benchmark::State& state)
{
    const bool figures = state.range(0) == 1;
    // Arg 2: the same commit while the screen also watches every transaction.
    BusyBusiness business(state.range(0) != 0);
    state.SetLabel(figures        ? "figures over 100,000 transactions"
            : state.range(0) == 0 ? "commit to the new account list"
                                  : "commit to the new account list, transactions watched");
    int n = 0;
    for (auto _ : state) {
        if (figures) {
            const auto all = business.container().read(cashTransactionListProvider);
            // The list may refer to data held by the value read above, so that value stays in
            // scope for as long as the list is used.
            const auto& list = loadedTransactions(all);
            const auto accounts = business.container().read(cashAccountListProvider);
            benchmark::DoNotOptimize(CashFlowFigures::totalCash(*accounts.valueOrNull()));
            benchmark::DoNotOptimize(CashFlowFigures::flowsInMonth(list, QDate(2026, 3, 1)));
            benchmark::DoNotOptimize(CashFlowFigures::touching(list, business.ids().front()));
            // The figures case ends here and writes nothing, so all its iterations see the same
            // data.
            continue;
        }
        const auto before = business.container().read(cashAccountListProvider);
        // The wait below watches the front row's balance. This works because the deposit goes to
        // the first saved account, and it relies on the list showing that account first.
        const double first = before.valueOrNull()->front().balance();
        CashTransaction::Fields f;
        f.type = CashTransactionType::deposit;
        f.amount = 1;
        f.toAccountId = business.ids().front();
        f.date = QStringLiteral("2026-03-07");
        // The counter restarts with each call of the benchmark, but so does the database, so an id
        // is not reused within one.
        f.id = QStringLiteral("bench-%1").arg(++n);
        bench::await(business.repo().addTransaction(CashTransaction(f)));
        business.waitFor([&] {
            const auto now = business.container().read(cashAccountListProvider);
            return now.isData() && now.valueOrNull()->front().balance() != first;
        });
    }
}

} // namespace

// A single iteration already holds 10,000 transfers, and the time shown is for the whole batch:
// 5,000 ms would mean 0.5 ms per transfer.
BENCHMARK(BM_AddTransaction)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AddTransactionRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
// Each repetition calls the function again and so rebuilds the business. Only aggregates over the
// three repetitions are printed.
BENCHMARK(BM_AccountBalances)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

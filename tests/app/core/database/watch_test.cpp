/*
 * Exercises watched queries on an SQLite database: a test watches a query, writes through a
 * transaction, then waits for the stream's next result or, where none may come, runs the event
 * loop for a while and compares counters. Tests that watch a working query take its first result
 * before they write, so that a later result can be tied to the write. Small helpers build fixed
 * rows and count tables, and counting elements record on which thread a result dies. Separate
 * tests cover the rule that spreads a delete from invoices to their lines and the bound on cached
 * statements.
 */
#include "database_fixture.h"
#include "stream_probe.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <sqlite3.h>

#include <map>
#include <mutex>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The table name is joined into the SQL text because SQLite cannot bind an identifier as a
// parameter, so pass literals only.
qint64 countOf(Connection& c, const char* table)
{
    return c.scalar(QLatin1String("SELECT count(*) FROM ") + QLatin1String(table)).toInt();
}

// Only the id varies. The number INV-1 repeats in each row, and one test inserts twenty such rows,
// so tests must tell rows apart by id.
InvoicesTableCompanion invoice(const QString& id)
{
    InvoicesTableCompanion i;
    i.id = id;
    i.businessId = QStringLiteral("b1");
    i.customerId = QString();
    i.customerName = QString();
    i.invoiceNumber = QStringLiteral("INV-1");
    i.date = QStringLiteral("2026-01-01T10:00:00.000");
    i.dueDate = QString();
    i.subtotal = 100.0;
    i.tax = 0.0;
    i.total = 100.0;
    i.createdAt = qint64(1);
    i.updatedAt = qint64(1);
    return i;
}

// The invoiceId ties the line to its invoice, which is what lets a delete of that invoice take the
// line with it.
InvoiceItemsTableCompanion line(const QString& id, const QString& invoiceId)
{
    InvoiceItemsTableCompanion l;
    l.id = id;
    l.invoiceId = invoiceId;
    l.name = QStringLiteral("Sukari");
    l.quantity = 1.0;
    l.unitPrice = 100.0;
    l.total = 100.0;
    return l;
}

// Lets queued deliveries arrive.
void settle()
{
    // Used before checks that something did not happen, where there is no result to wait for. Five
    // rounds with 2 ms sleeps give other threads at least about 10 ms to post their events.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
}

// An element of a query's result that notes, per run, on which thread the result the query
// made was freed (copies handed to readers are not counted).
struct Noted {
    struct Log {
        std::mutex mutex;
        std::map<int, int> onUi;
        std::map<int, int> elsewhere;
    };
    std::shared_ptr<Log> log;
    int run = 0;
    // Marks the one object per element that counts. It starts true, passes on with a move and is
    // false in a copy, so an element is counted once however often it is moved or copied.
    bool made = true;

    Noted(std::shared_ptr<Log> l, int r)
        : log(std::move(l))
        , run(r)
    {
    }
    // Shares the log but clears the mark, so the destructor of a reader's copy returns early.
    Noted(const Noted& other)
        : log(other.log)
        , run(other.run)
        , made(false)
    {
    }
    Noted(Noted&& other) noexcept
        : log(std::move(other.log))
        , run(other.run)
        , made(other.made)
    {
        // Without this the emptied source would still claim to be the counted element. Its log
        // pointer is null as well, so the destructor must not reach the lock.
        other.made = false;
    }
    // With assignment ruled out, the mark can change hands only through the two constructors
    // above.
    Noted& operator=(const Noted&) = delete;
    Noted& operator=(Noted&&) = delete;
    ~Noted()
    {
        if (!made || !log) {
            return;
        }
        const bool ui = QThread::currentThread() == QCoreApplication::instance()->thread();
        // Destructors may run on the UI thread and on a pool thread at the same time, and both
        // change the maps.
        const std::lock_guard<std::mutex> lock(log->mutex);
        // Picks the map by thread, then raises the count for this run; a run not yet in the map
        // starts at 0.
        ++(ui ? log->onUi : log->elsewhere)[run];
    }
};

} // namespace

class WatchTest : public DatabaseTest { };

// Follows one watch of invoice_items through an insert, writes that must not wake it, and a delete
// in the parent table that must.
TEST_F(WatchTest, ReRunsAfterCommitsToItsTablesOnly)
{
    AppDatabase& database = db();
    auto items = database.watch({ QStringLiteral("invoice_items") },
        [](Connection& c) { return countOf(c, "invoice_items"); });
    int runs = 0;
    bool onMainThread = true;
    items.listen([&](const qint64&) {
        ++runs;
        // Once one delivery comes on another thread the flag stays false, so the single check at
        // the end covers all runs.
        onMainThread
            = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    EXPECT_EQ(wait(items.next()), 0);

    // Three inserts in one transaction; the next result is already 2, not 1, because the watch
    // re-runs after the commit and not per statement.
    tx([&](Connection& c) {
        c.insert(database.invoicesTable(), invoice(QStringLiteral("i1")));
        c.insert(database.invoiceItemsTable(), line(QStringLiteral("l1"), QStringLiteral("i1")));
        c.insert(database.invoiceItemsTable(), line(QStringLiteral("l2"), QStringLiteral("i1")));
    });
    EXPECT_EQ(wait(items.next()), 2);
    const int afterInsert = runs;

    // Writes to invoices that are not deletes leave the line watchers alone.
    tx([&](Connection& c) {
        // The id i1 exists by now, so this upsert hits an existing row. It must not be reported as
        // a delete, or the line watchers would re-run.
        c.upsert(database.invoicesTable(), invoice(QStringLiteral("i1")));
        InvoicesTableCompanion softDelete;
        softDelete.isDeleted = qint64(1);
        c.update(database.invoicesTable(), softDelete, QStringLiteral("id = ?"),
            { QStringLiteral("i1") });
    });
    settle();
    EXPECT_EQ(runs, afterInsert);

    // A delete of the invoice deletes its lines and re-runs the line watchers.
    tx([&](Connection& c) {
        // The watch names only invoice_items and this statement only invoices, so the fall from 2
        // to 0 shows both that the lines went and that the watch was told.
        c.deleteWhere(database.invoicesTable(), QStringLiteral("id = ?"), { QStringLiteral("i1") });
    });
    EXPECT_EQ(wait(items.next()), 0);
    EXPECT_TRUE(onMainThread);
}

TEST_F(WatchTest, RolledBackWritesTellNobody)
{
    AppDatabase& database = db();
    auto stream = database.watch(
        { QStringLiteral("invoices") }, [](Connection& c) { return countOf(c, "invoices"); });
    EXPECT_EQ(wait(stream.next()), 0);
    // Created after the first result, so it counts signals from the failed transaction on.
    QSignalSpy changes(&database, &AppDatabase::tablesChanged);
    EXPECT_THROW(tx([&](Connection& c) {
        c.insert(database.invoicesTable(), invoice(QStringLiteral("i1")));
        // Leaving the transaction body by an exception rolls it back; the same exception must come
        // out of tx.
        throw std::runtime_error("no");
    }),
        std::runtime_error);
    settle();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(stream.latest(), 0);
}

TEST_F(WatchTest, ReportedChangesCarryThePropagation)
{
    AppDatabase& database = db();
    tx([&](Connection& c) { c.insert(database.invoicesTable(), invoice(QStringLiteral("i1"))); });
    // Each signal overwrites this, so the check below sees the last set of changes reported.
    TableUpdates seen;
    QObject::connect(
        &database, &AppDatabase::tablesChanged, [&](const TableUpdates& u) { seen = u; });
    // No condition is given, so the delete covers the whole table. The expected set also holds
    // invoice_items, though this invoice was created without lines.
    tx([&](Connection& c) { c.deleteWhere(database.invoicesTable()); });
    settle();
    EXPECT_EQ(seen,
        (TableUpdates { { QStringLiteral("invoices"), UpdateKind::Delete },
            { QStringLiteral("invoice_items"), UpdateKind::Delete } }));
}

TEST_F(WatchTest, CancelledStreamStopsAndErrorsReachTheListener)
{
    AppDatabase& database = db();
    // Declared outside the inner block because the listener holds a reference to it and the stream
    // must end first.
    int runs = 0;
    {
        auto stream = database.watch(
            { QStringLiteral("customers") }, [](Connection& c) { return countOf(c, "customers"); });
        // Hears the first result, which makes runs 1. The stream is destroyed at the end of the
        // block, so the delete below must leave it at 1.
        stream.listen([&](const qint64&) { ++runs; });
        wait(stream.next());
    }
    tx([&](Connection& c) {
        c.execute(QStringLiteral("DELETE FROM customers"));
    });
    settle();
    EXPECT_EQ(runs, 1);

    // The table does not exist, so the query fails when it runs. The error goes both to the error
    // listener and to whoever awaits next().
    auto failing = database.watch({ QStringLiteral("customers") }, [](Connection& c) {
        return c.scalar(QStringLiteral("SELECT * FROM no_such_table")).toInt();
    });
    bool failed = false;
    failing.listen([](const qint64&) {}, [&](std::exception_ptr) { failed = true; });
    EXPECT_THROW(wait(failing.next()), DatabaseException);
    EXPECT_TRUE(failed);
}

TEST(PropagationTest, OnlyDeletesOfInvoicesReachTheLines)
{
    struct Case {
        TableUpdates in;
        TableUpdates out;
    };
    const QString inv = QStringLiteral("invoices");
    const QString lines = QStringLiteral("invoice_items");
    // An Unknown change to invoices may have been a delete, so it adds the delete of the lines
    // too. Insert and Update pass through unchanged, a lines delete that is already there is not
    // added twice, and customers reach no other table.
    const std::vector<Case> cases {
        { { { inv, UpdateKind::Insert } }, { { inv, UpdateKind::Insert } } },
        { { { inv, UpdateKind::Update } }, { { inv, UpdateKind::Update } } },
        { { { inv, UpdateKind::Delete } },
            { { inv, UpdateKind::Delete }, { lines, UpdateKind::Delete } } },
        { { { inv, UpdateKind::Unknown } },
            { { inv, UpdateKind::Unknown }, { lines, UpdateKind::Delete } } },
        { { { lines, UpdateKind::Delete }, { inv, UpdateKind::Delete } },
            { { lines, UpdateKind::Delete }, { inv, UpdateKind::Delete } } },
        { { { QStringLiteral("customers"), UpdateKind::Delete } },
            { { QStringLiteral("customers"), UpdateKind::Delete } } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(propagateUpdates(c.in), c.out);
    }
}

TEST_F(WatchTest, ResultsOfACommitArriveBeforeLaterCallsComplete)
{
    // Callers rely on this order: once a later call has completed, every watcher of the
    // tables an earlier write touched already shows that write.
    AppDatabase& database = db();
    auto stream = database.watch({QStringLiteral("invoices")}, [](Connection& c) { return countOf(c, "invoices"); });
    EXPECT_EQ(wait(stream.next()), 0);
    for (int i = 1; i <= 20; ++i) {
        // The write and the empty read are both started before either is awaited, so the read is
        // queued behind a write whose results may still be on their way.
        auto write = database.transaction([&database, i](Connection& c) {
            c.insert(database.invoicesTable(), invoice(QStringLiteral("i%1").arg(i)));
        });
        auto read = database.run([](Connection&) {});
        wait(std::move(write));
        wait(std::move(read));
        // No events are run between the read's completion and this check. In round 3, for example,
        // i1 to i3 are in the table and latest() must already be 3.
        EXPECT_EQ(stream.latest(), i);
    }
}

TEST_F(WatchTest, AWaitingNextEndsWhenTheStreamIsDestroyedCancelledOrMoved)
{
    AppDatabase& database = db();
    struct Case {
        const char* name;
        // Takes the optional itself, not just the stream, so that one case can destroy the stream;
        // the second argument is where a moved stream goes.
        std::function<void(std::optional<WatchStream<qint64>>&, WatchStream<qint64>&)> end;
    };
    const std::vector<Case> cases {
        { "destroyed", [](auto& stream, auto&) { stream.reset(); } },
        { "cancelled", [](auto& stream, auto&) { stream->cancel(); } },
        { "moved away", [](auto& stream, auto& other) { other = std::move(*stream); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WatchStream<qint64>> stream = database.watch(
            { QStringLiteral("invoices") }, [](Connection& conn) { return countOf(conn, "invoices"); });
        // Uses up the first result, so that the next() started by the probe really has to wait.
        EXPECT_EQ(wait(stream->next()), 0);
        auto probe = test::probeNext(*stream);
        WatchStream<qint64> other;
        c.end(stream, other);
        ASSERT_TRUE(test::runEventsUntil([&] { return probe->done; }));
        // Ending a stream is not a failure: the waiting reader gets an empty optional and no
        // exception.
        EXPECT_EQ(probe->value, std::nullopt);
        EXPECT_FALSE(probe->error);
        // Destroys the moved-from shell in the last case, which must not stop the stream that took
        // over; after the first case it does nothing.
        stream.reset();
        // Only the moved case leaves this stream active, so m1 is inserted once and the count is
        // 1.
        if (other.isActive()) {
            // The stream that took it over reads on.
            tx([&](Connection& conn) { conn.insert(database.invoicesTable(), invoice(QStringLiteral("m1"))); });
            EXPECT_EQ(wait(other.next()), 1);
        }
    }
}

// A long result replaced by a newer one is freed off the UI thread (freeing it there stalls the
// screen); a short one is freed at once. Every reader still gets the newer one whole.
TEST_F(WatchTest, AReplacedLongResultIsFreedOffTheUiThread)
{
    AppDatabase& database = db();
    struct Case {
        const char* name;
        int length;
        bool freedOnUi;
    };
    // The two lengths lie on either side of the size at which freeing is handed to another thread.
    const std::vector<Case> cases {
        { "short", 10, true },
        { "long", 20000, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the row left by the previous case, so that the first run counts 0 again.
        tx([&](Connection& conn) { conn.deleteWhere(database.invoicesTable()); });
        auto log = std::make_shared<Noted::Log>();
        auto stream = database.watch({ QStringLiteral("invoices") }, [log, length = c.length](Connection& conn) {
            // The row count doubles as the run number: 0 before the insert below and 1 after it.
            const int run = int(countOf(conn, "invoices"));
            std::vector<Noted> items;
            items.reserve(size_t(length));
            for (int i = 0; i < length; ++i) {
                items.emplace_back(log, run);
            }
            return items;
        });
        std::vector<int> heard;
        stream.listen([&](const std::vector<Noted>& items) { heard.push_back(items.front().run); });
        // This is a reader's copy, so holding it until the end of the round does not disturb the
        // counts.
        const auto first = wait(stream.next());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->front().run, 0);

        tx([&](Connection& conn) { conn.insert(database.invoicesTable(), invoice(QStringLiteral("i1"))); });
        const auto next = wait(stream.next());
        // Lets a free handed to the pool finish; without it the counts below could be read too
        // early.
        QThreadPool::globalInstance()->waitForDone();

        ASSERT_TRUE(next);
        EXPECT_EQ(next->size(), size_t(c.length));
        EXPECT_EQ(next->back().run, 1);
        ASSERT_TRUE(stream.latest());
        EXPECT_EQ(stream.latest()->size(), size_t(c.length));
        EXPECT_EQ(stream.latest()->back().run, 1);
        EXPECT_EQ(heard, (std::vector<int> { 0, 1 }));
        // Declared after the stream and so released before the stream is destroyed. The elements
        // of run 1 take this same mutex as they die, and it is not recursive.
        const std::lock_guard<std::mutex> lock(log->mutex);
        // The short case expects 10 frees on the UI thread and 0 elsewhere, the long one 0 and
        // 20000.
        EXPECT_EQ(log->onUi[0], c.freedOnUi ? c.length : 0);
        EXPECT_EQ(log->elsewhere[0], c.freedOnUi ? 0 : c.length);
        // The stream still holds the newer result, so none of its counted elements may have been
        // freed yet.
        EXPECT_EQ(log->onUi[1] + log->elsewhere[1], 0);
    }
}

TEST_F(WatchTest, AWriteThroughEveryPathWakesAWatchOfTheTablesItsQueryReads)
{
    AppDatabase& database = db();
    // No table list: the watch learns from its own query which tables it reads.
    auto stream = database.watch([](Connection& c) { return countOf(c, "customers"); });
    // The query has to run once before the watch can know its tables, so this comes before the
    // first write.
    EXPECT_EQ(wait(stream.next()), 0);
    struct Case {
        const char* name;
        std::function<void(Connection&)> write;
    };
    const auto customerRow = [](const QString& id) {
        CustomersTableCompanion row;
        row.id = id;
        row.businessId = QStringLiteral("b1");
        row.name = QStringLiteral("Asha");
        row.phone = QStringLiteral("+255700000001");
        row.createdAt = qint64(1);
        row.updatedAt = qint64(1);
        return row;
    };
    // Only the id is bound. With RETURNING added, the same text both writes and yields a row,
    // which suits query and scalar.
    const QString insert = QStringLiteral(
        "INSERT INTO customers (id, business_id, name, phone, created_at, updated_at) "
        "VALUES (?, 'b1', 'Juma', '+255700000002', 1, 1)");
    const std::vector<Case> cases {
        { "table insert", [&](Connection& c) { c.insert(database.customersTable(), customerRow("c1")); } },
        { "table upsert", [&](Connection& c) { c.upsert(database.customersTable(), customerRow("c2")); } },
        { "execute", [&](Connection& c) { c.execute(insert, { QStringLiteral("c3") }); } },
        { "query", [&](Connection& c) {
             c.query(insert + QStringLiteral(" RETURNING id"), { QStringLiteral("c4") }, [](const Row&) {});
         } },
        { "scalar", [&](Connection& c) { c.scalar(insert + QStringLiteral(" RETURNING id"), { QStringLiteral("c5") }); } },
        { "raw handle", [](Connection& c) {
             // Goes straight to SQLite past the Connection methods, so the watch must notice the
             // write without their help.
             sqlite3_exec(c.handle(),
                 "INSERT INTO customers (id, business_id, name, phone, created_at, updated_at) "
                 "VALUES ('c6', 'b1', 'Neema', '+255700000003', 1, 1)",
                 nullptr, nullptr, nullptr);
         } },
        { "table delete", [&](Connection& c) {
             c.deleteWhere(database.customersTable(), QStringLiteral("id = ?"), { QStringLiteral("c6") });
         } },
    };
    qint64 expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tx(c.write);
        // Counted by a separate call, so the stream is compared with the table and not with a
        // number worked out here.
        expected = run([](Connection& conn) { return countOf(conn, "customers"); });
        EXPECT_EQ(wait(stream.next()), expected);
    }
    // Six inserts and one delete leave 5, which shows that the writes took effect and the loop did
    // not just compare equal wrong counts.
    EXPECT_EQ(expected, 5);
}

TEST_F(WatchTest, StatementsOfManyInListLengthsDoNotFillTheCache)
{
    const qint64 cached = run([](Connection& c) {
        // Runs to twice the cache size. Each round makes two new SQL texts, so four times the
        // bound pass through in total.
        for (int n = 1; n <= 2 * Connection::statementCacheSize; ++n) {
            QStringList marks;
            SqlValues ids;
            for (int i = 0; i < n; ++i) {
                marks << QStringLiteral("?");
                ids.emplace_back(QStringLiteral("id%1").arg(i));
            }
            // For n = 3 the text ends in IN (?, ?, ?), so each list length is a different
            // statement to SQLite.
            c.scalar(QStringLiteral("SELECT count(*) FROM customers WHERE id IN (") + marks.join(QStringLiteral(", "))
                    + QLatin1Char(')'),
                ids);
            // Distinct texts of one shape are kept only up to the bound.
            c.scalar(QStringLiteral("SELECT %1 FROM customers LIMIT 1").arg(n));
        }
        return qint64(c.cachedStatementCount());
    });
    EXPECT_LE(cached, Connection::statementCacheSize);
}

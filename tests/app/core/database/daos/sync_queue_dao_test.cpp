/*
 * Checks the queue of changes waiting to be sent. An entry is enqueued as pending, fetched in
 * write order, taken as processing, and then ends as completed, failed or conflict, or returns to
 * pending for a retry. The row id is the write order, not the clock, and a record's later entry
 * must not overtake an earlier one that is still on its way. Tests place entries in a chosen state
 * with plain SQL and then apply one DAO call. Failed entries can be retried or discarded, and
 * discarding may queue the record's present state again.
 */
#include "dao_fixture.h"

#include "core/database/daos/dao_support.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/sync/sync_utils.h"

#include <algorithm>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Leaves out status, attempts and retry time, so that these come from the table's defaults. The
// checksum covers the payload "{}": a test that puts in another payload has to compute it again.
SyncQueueTableCompanion entry(const QString& operationId, const QString& entityType,
    const QString& entityId, qint64 createdAt)
{
    SyncQueueTableCompanion e;
    e.operationId = operationId;
    e.entityType = entityType;
    e.entityId = entityId;
    e.operation = QStringLiteral("update");
    e.payload = QStringLiteral("{}");
    e.createdAt = createdAt;
    e.updatedAt = createdAt;
    e.checksum = SyncUtils::sha256(QStringLiteral("{}"));
    e.localVersion = qint64(1);
    return e;
}

class SyncQueueDaoTest : public DaoTest {
protected:
    SyncQueueDao& dao() { return db().syncQueueDao(); }

    // Returns the new row's id, read in the same run() as the insert so that no other insert comes
    // between. It needs an operation id not yet queued: a known one is overwritten in place, and
    // no row is inserted whose id could be returned.
    qint64 add(const QString& operationId, const QString& entityType = QStringLiteral("customer"),
        const QString& entityId = QStringLiteral("c1"), qint64 createdAt = 1000)
    {
        SyncQueueDao* d = &dao();
        return run([=](Connection& c) {
            d->enqueue(c, entry(operationId, entityType, entityId, createdAt));
            return c.lastInsertRowId();
        });
    }

    SqlValue scalar(const QString& sql, const SqlValues& binds = {})
    {
        return run([sql, binds](Connection& c) { return c.scalar(sql, binds); });
    }

    // Writes the status past the DAO's own rules, so an entry can be put in a state without going
    // through the steps before it. The update time is not touched.
    void setStatus(qint64 id, const QString& status)
    {
        exec(QStringLiteral("UPDATE sync_queue SET status = ? WHERE id = ?"), { status, id });
    }

    // The entry must exist, as the optional is dereferenced without a test.
    SyncQueueTableData get(qint64 id)
    {
        return *run([this, id](Connection& c) {
            return c.selectOne(db().syncQueueTable(), QStringLiteral("WHERE id = ?"), { id });
        });
    }

    // Keeps the order fetchPending returned, so comparing with a list checks order as well as
    // content.
    std::vector<qint64> pendingIds(int limit)
    {
        SyncQueueDao* d = &dao();
        const auto rows = run([d, limit](Connection& c) { return d->fetchPending(c, limit); });
        std::vector<qint64> ids;
        for (const auto& r : rows) {
            ids.push_back(r.id);
        }
        return ids;
    }
};

TEST_F(SyncQueueDaoTest, NewEntryTakesItsDefaults)
{
    const qint64 id = add(QStringLiteral("op-1"));
    const auto row = get(id);
    EXPECT_EQ(row.status, QLatin1String("pending"));
    EXPECT_EQ(row.attempts, 0);
    EXPECT_EQ(row.maxAttempts, 5);
    // Zero lies in the past, so a new entry is due immediately.
    EXPECT_EQ(row.nextRetryAt, 0);
    EXPECT_EQ(row.errorMessage, QString());
}

TEST_F(SyncQueueDaoTest, EnqueueWithKnownOperationIdOverwritesInPlace)
{
    const qint64 first
        = add(QStringLiteral("op-1"), QStringLiteral("customer"), QStringLiteral("c1"));
    // Takes the next id. If overwriting were done as delete and insert, op-1 would come back with
    // a higher id than this one and lose its place in the queue.
    add(QStringLiteral("op-2"));
    SyncQueueDao* d = &dao();
    run([d](Connection& c) {
        auto again
            = entry(QStringLiteral("op-1"), QStringLiteral("invoice"), QStringLiteral("i9"), 5000);
        d->enqueue(c, again);
    });
    const auto rows = run([this](Connection& c) {
        return c.select(db().syncQueueTable(), QStringLiteral("WHERE operation_id = 'op-1'"));
    });
    ASSERT_EQ(rows.size(), 1u);
    // Same id but new content: the later enqueue wins in type, entity and creation time.
    EXPECT_EQ(rows[0].id, first);
    EXPECT_EQ(rows[0].entityType, QLatin1String("invoice"));
    EXPECT_EQ(rows[0].entityId, QLatin1String("i9"));
    EXPECT_EQ(rows[0].createdAt, 5000);
}

TEST_F(SyncQueueDaoTest, EnqueueWithoutChecksumIsRefused)
{
    SyncQueueDao* d = &dao();
    auto e = entry(QStringLiteral("op-1"), QStringLiteral("customer"), QStringLiteral("c1"), 1);
    // Absent is not the same as empty: the column is not supplied at all.
    e.checksum = Value<QString>::absent();
    try {
        run([d, e](Connection& c) { d->enqueue(c, e); });
        // Reached only when enqueue did not throw. An exception of another type is not caught here
        // and fails the test too.
        FAIL() << "an entry without checksum was accepted";
    } catch (const InvalidDataException& error) {
        // The message has to name what is missing.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("checksum")));
    }
    EXPECT_TRUE(pendingIds(10).empty());
}

TEST_F(SyncQueueDaoTest, FetchPendingTakesDueEntriesInWriteOrder)
{
    const qint64 now = dao::nowMillis();
    // Three entries of one save share a millisecond; they must come out in insertion order.
    const qint64 a
        = add(QStringLiteral("a"), QStringLiteral("invoice"), QStringLiteral("i1"), 2000);
    const qint64 b
        = add(QStringLiteral("b"), QStringLiteral("inventory_item"), QStringLiteral("p1"), 2000);
    const qint64 c
        = add(QStringLiteral("c"), QStringLiteral("customer"), QStringLiteral("c1"), 2000);
    // Has the lower clock time, 1000 against 2000, but was written after the first three and so
    // comes fourth.
    const qint64 older
        = add(QStringLiteral("older"), QStringLiteral("debt"), QStringLiteral("d1"), 1000);
    // The oldest entry of all waits for its retry time and is not returned.
    const qint64 waiting
        = add(QStringLiteral("waiting"), QStringLiteral("debt"), QStringLiteral("d2"), 10);
    // One minute ahead, which leaves ample room for the test to finish before the entry falls due.
    exec(QStringLiteral("UPDATE sync_queue SET next_retry_at = ? WHERE id = ?"),
        { now + 60'000, waiting });
    const qint64 justDue
        = add(QStringLiteral("due"), QStringLiteral("debt"), QStringLiteral("d3"), 3000);
    // One millisecond in the past is enough to be due.
    exec(QStringLiteral("UPDATE sync_queue SET next_retry_at = ? WHERE id = ?"),
        { now - 1, justDue });
    // Its clock time of 1 would put it near the front if failed entries were fetched.
    const qint64 failed
        = add(QStringLiteral("failed"), QStringLiteral("debt"), QStringLiteral("d4"), 1);
    setStatus(failed, QStringLiteral("failed"));

    // Write order is the id: an entry written with an earlier clock still comes later.
    EXPECT_EQ(pendingIds(20), (std::vector<qint64> { a, b, c, older, justDue }));
    // The limit cuts the ordered list, so the earliest writes are taken and not just two due
    // entries.
    EXPECT_EQ(pendingIds(2), (std::vector<qint64> { a, b }));
}

// Two entries of the same record are queued, a create and then a delete, beside one of another
// record. Whether the delete may go depends on the create's state: pending, backing off or
// processing holds it back, while failed, completed or cancelled lets it through.
TEST_F(SyncQueueDaoTest, ARecordsLaterEntryWaitsBehindItsEarlierOne)
{
    const qint64 now = dao::nowMillis();
    struct Case {
        const char* name;
        QString earlierStatus; // empty: left pending and due
        bool backOff;
        bool laterWaits;
    };
    const std::vector<Case> cases {
        { "clock set back between create and delete", {}, false, true },
        { "earlier waits in back-off", {}, true, true },
        { "earlier being pushed", QStringLiteral("processing"), false, true },
        // A failed one waits on the sync page for Retry or Discard and holds nothing back.
        { "earlier failed", QStringLiteral("failed"), false, false },
        { "earlier completed", QStringLiteral("completed"), false, false },
        { "earlier cancelled", QStringLiteral("cancelled"), false, false },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM sync_queue"));
        const QString record = QStringLiteral("c%1").arg(++n);
        const qint64 created
            = add(QStringLiteral("create-%1").arg(n), QStringLiteral("customer"), record, 5000);
        // The device clock went back an hour before the delete was written.
        const qint64 deleted = add(QStringLiteral("delete-%1").arg(n), QStringLiteral("customer"),
            record, 5000 - 3'600'000);
        // Another record is never held up.
        const qint64 other = add(QStringLiteral("other-%1").arg(n), QStringLiteral("customer"),
            QStringLiteral("x%1").arg(n), 1);
        if (!c.earlierStatus.isEmpty()) {
            setStatus(created, c.earlierStatus);
        }
        if (c.backOff) {
            // The create is now not due, yet still pending, so it keeps holding the delete.
            // Skipping it simply because it is not due would let the delete overtake it; just the
            // other record's entry may come out.
            exec(QStringLiteral("UPDATE sync_queue SET next_retry_at = ? WHERE id = ?"),
                { now + 60'000, created });
        }
        // Filled in id order, the order in which the entries were written, because the comparison
        // is sensitive to it. The create itself is expected only when left pending and due.
        std::vector<qint64> expected;
        if (c.earlierStatus.isEmpty() && !c.backOff) {
            expected.push_back(created);
        }
        if (!c.laterWaits) {
            expected.push_back(deleted);
        }
        expected.push_back(other);
        EXPECT_EQ(pendingIds(20), expected);
    }
}

// Create and update belong to the same record, c1, and the third entry to c2. The update is
// retried first on purpose, to show what happens when the earlier entry joins it later.
TEST_F(SyncQueueDaoTest, RetryPutsFailedEntriesBackInWriteOrder)
{
    const qint64 create = add(QStringLiteral("create"));
    const qint64 update = add(QStringLiteral("update"));
    const qint64 other = add(QStringLiteral("other"), QStringLiteral("customer"), QStringLiteral("c2"));
    exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', attempts = 5, next_retry_at = 99, "
                        "error_message = 'permission-denied' WHERE id IN (?, ?)"),
        { create, update });
    // Taken before the retries, so that the counter can be seen to move when an entry goes back to
    // pending.
    const quint64 writes = dao().writes();
    SyncQueueDao* d = &dao();
    EXPECT_TRUE(run([d, update](Connection& c) { return d->retryFailed(c, update); }));
    // Only a failed entry is retried.
    EXPECT_FALSE(run([d, other](Connection& c) { return d->retryFailed(c, other); }));
    EXPECT_GT(dao().writes(), writes);
    const SyncQueueTableData back = get(update);
    EXPECT_EQ(back.status, QStringLiteral("pending"));
    // The count starts again from 0. Left at 5, it would already equal the default maximum of
    // attempts.
    EXPECT_EQ(back.attempts, 0);
    EXPECT_EQ(back.nextRetryAt, 0);
    EXPECT_EQ(back.errorMessage, QString());
    // The create is still failed at this point and so holds nothing back; the update may go.
    EXPECT_EQ(pendingIds(20), (std::vector<qint64> { update, other }));

    // Retried too, the create goes first and its update waits for it.
    EXPECT_EQ(run([d](Connection& c) { return d->retryAllFailed(c); }), 1);
    // One entry was still failed, hence the 1 above. Now the create is pending with the lower id,
    // so the update is held back again, and a second call finds nothing to retry.
    EXPECT_EQ(pendingIds(20), (std::vector<qint64> { create, other }));
    EXPECT_EQ(run([d](Connection& c) { return d->retryAllFailed(c); }), 0);
}

// Discarding removes a failed entry without leaving the record in limbo. If the queue holds a full
// saved payload and no other entry will carry it, that payload is queued again as an update;
// otherwise the record's row just gets a new status.
TEST_F(SyncQueueDaoTest, DiscardQueuesTheRecordsPresentStateOnce)
{
    struct Step {
        QString operation;
        QString payload;
        QString status;
    };
    struct Case {
        const char* name;
        std::vector<Step> entries; // of record x1, in write order
        size_t discarded; // index in entries
        QString requeued; // the payload queued again as an update; empty: none
        QString row; // the row's sync status after
    };
    // Complete saved states, which can be sent again as an update. The delta below them is just a
    // change in a number and cannot stand in for the record.
    const QString v1 = QStringLiteral(R"({"amount":"1"})");
    const QString v2 = QStringLiteral(R"({"amount":"2"})");
    const QString delta = QStringLiteral(R"({"balanceDelta":5.0})");
    // With a refused delta after a completed create, the payload v1 is taken from that create.
    // With the delta alone there is no saved state to find, so nothing is queued and the row
    // becomes "synced".
    const std::vector<Case> cases {
        { "refused create", { { "create", v1, "failed" } }, 0, v1, "pending_update" },
        { "refused update after a refused create", { { "create", v1, "failed" }, { "update", v2, "failed" } }, 1, v2,
            "pending_update" },
        // Its update carries the present state and shows the row's outcome.
        { "refused create with its update still to go", { { "create", v1, "failed" }, { "update", v2, "pending" } }, 0,
            {}, "failed" },
        { "refused change of a count, last save known", { { "create", v1, "completed" }, { "balance_delta", delta, "failed" } },
            1, v1, "pending_update" },
        // Nothing to send again: the row takes the cloud's changes again.
        { "refused change of a count, no save known", { { "balance_delta", delta, "failed" } }, 0, {}, "synced" },
        { "refused delete", { { "create", v1, "completed" }, { "delete", "{}", "failed" } }, 1, {}, "synced" },
    };
    SyncQueueDao* d = &dao();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        exec(QStringLiteral("DELETE FROM sync_queue"));
        exec(QStringLiteral("DELETE FROM expenses"));
        // The row starts as "failed", so the other outcomes must have been written by the discard.
        // Its amount is 2 while the first case expects a payload with "1": what is queued again
        // comes from the queue's entries, not from this row.
        exec(QStringLiteral("INSERT INTO expenses (id, business_id, category, amount, date, created_at, "
                            "updated_at, sync_status) VALUES ('x1', 'b1', 'other', 2, '2026-12-01', 0, 0, "
                            "'failed')"));
        std::vector<qint64> ids;
        int n = 0;
        for (const Step& step : k.entries) {
            ++n;
            SyncQueueTableCompanion e = entry(QStringLiteral("op-%1").arg(n), QStringLiteral("expense"),
                QStringLiteral("x1"), 1000 + n);
            e.operation = step.operation;
            e.payload = step.payload;
            // entry() made the checksum for "{}", so it is computed again for the payload actually
            // stored.
            e.checksum = SyncUtils::sha256(step.payload);
            e.localVersion = qint64(n);
            ids.push_back(run([d, e](Connection& c) {
                d->enqueue(c, e);
                return c.lastInsertRowId();
            }));
            // Set after the enqueue, which stores a new entry as pending.
            setStatus(ids.back(), step.status);
        }
        const qint64 gone = ids[k.discarded];
        EXPECT_TRUE(run([d, gone](Connection& c) { return d->discardFailed(c, gone); }));
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE id = ?"), { gone }).toInt(), 0);
        const auto queued = run([this](Connection& c) {
            return c.select(db().syncQueueTable(), QStringLiteral("WHERE id > ? AND status = 'pending'"), { qint64(0) });
        });
        std::vector<SyncQueueTableData> again;
        // Keeps entries that the test did not insert itself. In the third case the record's own
        // update is still pending and would otherwise be mistaken for one queued by the discard.
        for (const auto& q : queued) {
            if (std::find(ids.begin(), ids.end(), q.id) == ids.end())
                again.push_back(q);
        }
        EXPECT_EQ(scalar(QStringLiteral("SELECT sync_status FROM expenses WHERE id = 'x1'")).toText(), k.row);
        // With nothing queued again, there is no waiting update for the check below to build on.
        if (k.requeued.isEmpty()) {
            EXPECT_TRUE(again.empty());
            continue;
        }
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].operation, QStringLiteral("update"));
        EXPECT_EQ(again[0].payload, k.requeued);
        // The new entry needs a checksum of the payload it carries, whichever entry was discarded.
        EXPECT_EQ(again[0].checksum, SyncUtils::sha256(k.requeued));
        // Once: another failed entry of the record discarded while that update waits queues none.
        SyncQueueTableCompanion late = entry(QStringLiteral("late"), QStringLiteral("expense"), QStringLiteral("x1"), 5000);
        const qint64 lateId = run([d, late](Connection& c) {
            d->enqueue(c, late);
            return c.lastInsertRowId();
        });
        setStatus(lateId, QStringLiteral("failed"));
        EXPECT_TRUE(run([d, lateId](Connection& c) { return d->discardFailed(c, lateId); }));
        // The late entry had a higher id than the waiting update. Zero rows above that id means
        // that it is gone and that no second update took its place.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE id > ?"), { again[0].id }).toInt(), 0);
    }
    // Only a failed entry is discarded.
    exec(QStringLiteral("DELETE FROM sync_queue"));
    const qint64 pending = add(QStringLiteral("pending"));
    // A pending entry could still reach the server, so discarding it is refused and its status is
    // left alone.
    EXPECT_FALSE(run([d, pending](Connection& c) { return d->discardFailed(c, pending); }));
    EXPECT_EQ(get(pending).status, QStringLiteral("pending"));
}

TEST_F(SyncQueueDaoTest, FetchPendingIsServedByTheStatusRetryIndex)
{
    const auto plan = run([](Connection& c) {
        QStringList details;
        c.query(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM sync_queue WHERE status = ? AND "
                               "next_retry_at <= ? ORDER BY created_at ASC, id ASC LIMIT ?"),
            { QStringLiteral("pending"), qint64(0), 20 },
            [&](const Row& row) { details << row.value(3).toText(); });
        return details.join(QLatin1Char('\n'));
    });
    EXPECT_TRUE(plan.contains(QLatin1String("idx_sync_queue_status_retry"))) << plan.toStdString();
}

// Each status change applied to an entry in each status: where the entry ends up.
TEST_F(SyncQueueDaoTest, StatusChangesFollowTheEntryStateMachine)
{
    using Op = std::function<bool(SyncQueueDao&, Connection&, qint64)>;
    // The entry is put in the state "from", the operation is applied, and it must end in "to". The
    // flag tells whether the call reported a change.
    struct Case {
        const char* name;
        Op op;
        const char* from;
        const char* entityType;
        const char* to;
        bool applied;
    };
    // Taking works from pending alone. Of two attempts to take the same entry the second gets
    // false, which keeps it from being sent twice.
    const Op take
        = [](SyncQueueDao& d, Connection& c, qint64 id) { return d.markProcessing(c, id); };
    const Op complete
        = [](SyncQueueDao& d, Connection& c, qint64 id) { return d.markCompleted(c, id); };
    const Op fail = [](SyncQueueDao& d, Connection& c, qint64 id) {
        return d.markFailed(c, id, QStringLiteral("boom"));
    };
    const Op conflict
        = [](SyncQueueDao& d, Connection& c, qint64 id) { return d.markConflict(c, id); };
    // Attempt count and delay in milliseconds; the next test checks where they end up.
    const Op retry = [](SyncQueueDao& d, Connection& c, qint64 id) {
        return d.scheduleRetry(c, id, 2, 60'000);
    };
    // Cancelling goes by record id, not entry id, which is why the loop stores its entries under
    // rec-1. The DAO result is not used and true is returned, so here the final status alone
    // carries the check. The same holds for the two operations below.
    const Op cancel = [](SyncQueueDao& d, Connection& c, qint64) {
        d.cancelForEntity(c, QStringLiteral("rec-1"));
        return true;
    };
    const Op recover = [](SyncQueueDao& d, Connection& c, qint64) {
        d.recoverStaleProcessing(c);
        return true;
    };
    const Op requeue = [](SyncQueueDao& d, Connection& c, qint64) {
        d.requeueConflicts(c);
        return true;
    };
    // Completing, failing and retrying need an entry in processing, so a late answer cannot revive
    // a cancelled or completed one. Cancelling reaches pending and conflict but leaves an entry
    // being sent alone. Requeueing takes a debt out of conflict, while an invoice stays there.
    const Case cases[] = {
        { "take", take, "pending", "customer", "processing", true },
        { "take cancelled", take, "cancelled", "customer", "cancelled", false },
        { "take failed", take, "failed", "customer", "failed", false },
        { "take twice", take, "processing", "customer", "processing", false },
        { "complete", complete, "processing", "customer", "completed", true },
        { "complete untaken", complete, "pending", "customer", "pending", false },
        { "fail", fail, "processing", "customer", "failed", true },
        { "fail cancelled", fail, "cancelled", "customer", "cancelled", false },
        { "conflict", conflict, "processing", "invoice", "conflict", true },
        { "retry", retry, "processing", "customer", "pending", true },
        { "retry completed", retry, "completed", "customer", "completed", false },
        { "cancel pending", cancel, "pending", "customer", "cancelled", true },
        { "cancel conflict", cancel, "conflict", "invoice", "cancelled", true },
        { "cancel processing", cancel, "processing", "customer", "processing", true },
        { "cancel failed", cancel, "failed", "customer", "failed", true },
        { "recover", recover, "processing", "customer", "pending", true },
        { "recover failed", recover, "failed", "customer", "failed", true },
        { "requeue debt", requeue, "conflict", "debt", "pending", true },
        { "requeue invoice", requeue, "conflict", "invoice", "conflict", true },
        { "requeue cancelled debt", requeue, "cancelled", "debt", "cancelled", true },
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        exec(QStringLiteral("DELETE FROM sync_queue"));
        const qint64 id = add(QString::fromLatin1(t.name), QString::fromLatin1(t.entityType),
            QStringLiteral("rec-1"));
        setStatus(id, QString::fromLatin1(t.from));
        SyncQueueDao* d = &dao();
        const Op op = t.op;
        const bool applied = run([d, op, id](Connection& c) { return op(*d, c, id); });
        // Both are checked: a call could report false and still have changed the row.
        EXPECT_EQ(applied, t.applied);
        EXPECT_EQ(get(id).status, QLatin1String(t.to));
    }
}

TEST_F(SyncQueueDaoTest, StatusChangesWriteTheirColumns)
{
    // The DAO reads the clock itself, so the exact retry time is unknown. Taking the time before
    // and after gives bounds: with a delay of 120,000 it must lie between before + 120,000 and
    // after + 120,000.
    const qint64 before = dao::nowMillis();
    SyncQueueDao* d = &dao();
    const qint64 failed = add(QStringLiteral("f"));
    const qint64 conflicted = add(QStringLiteral("c"), QStringLiteral("invoice"));
    const qint64 retried = add(QStringLiteral("r"));
    const qint64 debt = add(QStringLiteral("d"), QStringLiteral("debt"));
    run([=](Connection& c) {
        // The entries must be taken first, since failing or rescheduling a merely pending one
        // would have no effect.
        for (qint64 id : { failed, conflicted, retried }) {
            d->markProcessing(c, id);
        }
        d->markFailed(c, failed, QStringLiteral("Checksum mismatch — payload corrupted"));
        d->markConflict(c, conflicted);
        // A planted message that shows whether rescheduling touches it. It stays, so the last
        // error remains readable during the back-off.
        c.execute(QStringLiteral("UPDATE sync_queue SET error_message = 'earlier' WHERE id = ?"),
            { retried });
        d->scheduleRetry(c, retried, 3, 120'000);
        // Starts with a retry time of 99 and a message, so that both can be seen to change when
        // the conflict is requeued.
        c.execute(QStringLiteral("UPDATE sync_queue SET status = 'conflict', next_retry_at = 99, "
                                 "error_message = 'Server version is newer' WHERE id = ?"),
            { debt });
        d->requeueConflicts(c);
    });
    const qint64 after = dao::nowMillis();

    EXPECT_EQ(get(failed).errorMessage, QString::fromUtf8("Checksum mismatch — payload corrupted"));
    // The invoice was in conflict as well when requeueConflicts ran; it keeps its message because
    // invoices are passed over.
    EXPECT_EQ(get(conflicted).errorMessage, QLatin1String("Server version is newer"));
    const auto r = get(retried);
    EXPECT_EQ(r.attempts, 3);
    EXPECT_GE(r.nextRetryAt, before + 120'000);
    EXPECT_LE(r.nextRetryAt, after + 120'000);
    EXPECT_EQ(r.errorMessage, QLatin1String("earlier"));
    const auto q = get(debt);
    EXPECT_EQ(q.status, QLatin1String("pending"));
    EXPECT_EQ(q.errorMessage, QString());
    // Requeueing sets the retry time to the present instead of keeping 99, so the entry is due
    // without a delay.
    EXPECT_GE(q.nextRetryAt, before);
    EXPECT_LE(q.nextRetryAt, after);
    EXPECT_GE(q.updatedAt, before);
}

TEST_F(SyncQueueDaoTest, DeleteCompletedRemovesOnlyCompleted)
{
    const qint64 done = add(QStringLiteral("done"));
    const qint64 failed = add(QStringLiteral("failed"));
    const qint64 pending = add(QStringLiteral("pending"));
    setStatus(done, QStringLiteral("completed"));
    setStatus(failed, QStringLiteral("failed"));
    SyncQueueDao* d = &dao();
    run([d](Connection& c) { d->deleteCompleted(c); });
    const auto left = run([this](Connection& c) {
        return c.select(db().syncQueueTable(), QStringLiteral("ORDER BY id"));
    });
    ASSERT_EQ(left.size(), 2u);
    // The failed entry has to survive the clean-up, as it can still be retried or discarded.
    EXPECT_EQ(left[0].id, failed);
    EXPECT_EQ(left[1].id, pending);
}

TEST_F(SyncQueueDaoTest, HasPendingForTypeCountsPendingAndProcessingOnly)
{
    SyncQueueDao* d = &dao();
    auto has = [&](const char* type) {
        return run([d, type](Connection& c) {
            return d->hasPendingForType(c, QString::fromLatin1(type));
        });
    };
    EXPECT_FALSE(has("customer"));
    const qint64 id = add(QStringLiteral("x"), QStringLiteral("customer"));
    EXPECT_TRUE(has("customer"));
    // The type is compared exactly, including letter case.
    EXPECT_FALSE(has("Customer"));
    setStatus(id, QStringLiteral("processing"));
    // An entry being sent still counts, because its change has not been confirmed yet.
    EXPECT_TRUE(has("customer"));
    setStatus(id, QStringLiteral("failed"));
    EXPECT_FALSE(has("customer"));
}

TEST_F(SyncQueueDaoTest, FailedAndConflictListsAreNewestChangeFirst)
{
    const qint64 a = add(QStringLiteral("a"));
    const qint64 b = add(QStringLiteral("b"));
    const qint64 c = add(QStringLiteral("c"));
    // Update times run against the insertion order: b at 30 comes before a at 10 although it was
    // added later. The conflict at 20 lies between them and must not show up in the failed list.
    exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', updated_at = 10 WHERE id = ?"),
        { a });
    exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', updated_at = 30 WHERE id = ?"),
        { b });
    exec(QStringLiteral("UPDATE sync_queue SET status = 'conflict', updated_at = 20 WHERE id = ?"),
        { c });
    SyncQueueDao* d = &dao();
    // The connection is named conn here because c is already the id of an entry.
    const auto failed = run([d](Connection& conn) { return d->getFailedEntries(conn); });
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].id, b);
    EXPECT_EQ(failed[1].id, a);
    const auto conflicts = run([d](Connection& conn) { return d->getConflictEntries(conn); });
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].id, c);
}

TEST_F(SyncQueueDaoTest, CountStreamsFollowTheQueue)
{
    // Recording starts on an empty queue, so the first values are the zeros and the later ones
    // must come from following the changes.
    auto pending = record(dao().watchPendingCount());
    auto conflicts = record(dao().watchConflictCount());
    auto failed = record(dao().watchFailedCount());
    EXPECT_EQ(pending.last(), 0);
    EXPECT_EQ(failed.last(), 0);

    const qint64 a = add(QStringLiteral("a"));
    const qint64 b = add(QStringLiteral("b"));
    const qint64 c = add(QStringLiteral("c"));
    add(QStringLiteral("d"));
    setStatus(a, QStringLiteral("processing"));
    setStatus(b, QStringLiteral("conflict"));
    setStatus(c, QStringLiteral("failed"));
    settle();
    // Three of the four entries count as pending, so this figure covers more than the status of
    // that name. With one conflict and one failed entry beside it the counts add up to five, which
    // means that they overlap and must not be summed to get the size of the queue.
    EXPECT_EQ(pending.last(), 3);
    EXPECT_EQ(conflicts.last(), 1);
    EXPECT_EQ(failed.last(), 1);
}

} // namespace

// The engine's cycle: batches, order, retries and the conditions under which it runs.

#include "sync_seed.h"

#include "core/database/daos/settings_dao.h"
#include "core/platform/cloud_exception.h"
#include "features/finance/data/sync_cash_repository.h"
#include "features/finance/data/sync_expense_repository.h"
#include "core/sync/remote_documents.h"
#include "core/sync/sync_utils.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kivora::testing {
namespace {

using namespace seed;

// Adds nothing to the fixture it derives from; it gives the cycle tests a suite name of their own,
// so they can be filtered and reported together.
class SyncCycleTest : public SyncEngineTest { };

// The test makes no sync() call. Its checks follow startEngine directly, so they hold only if the
// start itself has drained the whole queue by the time it returns.
TEST_F(SyncCycleTest, PushesEveryDueEntryInBatchesAndDeletesTheCompleted)
{
    Device& d = device();
    // Amounts differ per record (x19 holds 1019, x20 holds 1020), so a payload pushed under the
    // wrong id would show up as a wrong amount.
    for (int i = 0; i < 45; ++i) {
        saveExpense(d, expense(QStringLiteral("x%1").arg(i), 1000 + i), business());
    }
    SyncService& engine = d.startEngine(business());
    EXPECT_EQ(engine.state(), SyncState::idle);
    EXPECT_FALSE(engine.lastError());
    // A completed entry leaves the table, so success means that this loop has no rows to visit.
    // Reporting each leftover with its status and error tells more than a bare count would.
    for (const QueueRow& r : queueRows(d)) {
        ADD_FAILURE() << r.entityId.toStdString() << " left " << r.status.toStdString() << ": "
                      << r.errorMessage.toStdString();
    }
    for (int i : { 0, 19, 20, 44 }) {
        EXPECT_EQ(cloudDoc(QStringLiteral("expenses/x%1").arg(i)).value("amount").toString(),
            QString::number(1000 + i));
    }
    const auto row = d.run([](Connection& c) {
        // The status alone would not show that the server's time came back with the push, so the
        // query demands both. A row lacking either one brings the count below 45.
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM expenses WHERE sync_status = "
                                       "'synced' AND server_updated_at IS NOT NULL"))
            .toInt();
    });
    EXPECT_EQ(row, 45);
}

// A kind whose pushes the test answers: each record's entries get the cloud error code set for
// it, or go through when it has none.
class AnsweringKind : public EntitySync {
public:
    // Error code by entity id; an id that is absent means success. The test inserts and removes
    // codes between cycles, so one registered kind can refuse a record for a while and then accept
    // it.
    std::shared_ptr<QHash<QString, QString>> codes = std::make_shared<QHash<QString, QString>>();

    QStringList entityTypes() const override { return { QStringLiteral("probe") }; }
    // QHash::value gives an empty string for an unknown id, which leads to the completed outcome.
    // An exception thrown in a coroutine is kept in its task and rethrown when that is awaited, so
    // the engine meets the code the way it meets a real cloud failure. The entry comes by value
    // because a coroutine may outlive its caller's arguments.
    QCoro::Task<PushOutcome> push(const PushContext&, SyncQueueTableData entry, QVariantMap) const override
    {
        const QString code = codes->value(entry.entityId);
        if (!code.isEmpty())
            throw CloudException(code, QStringLiteral("answered ") + code);
        co_return PushOutcome::completed();
    }
    // With no pull kinds there is nothing to fetch for a probe, so the two overrides below return
    // and write nothing.
    std::vector<PullKind> pullKinds(const SyncPullScope&) const override { return {}; }
    QCoro::Task<std::vector<RemoteDocument>> fetchSince(
        CloudDocuments, SyncPullOptions, PullKind, qint64) const override
    {
        co_return std::vector<RemoteDocument> {};
    }
    void writePulled(Connection&, const PulledRows&, const PullKind&,
        const std::vector<RemoteDocument>&) const override
    {
    }
};

// The cases share one device and one queue. Each must leave the queue empty before the next
// begins, because onlyEntry expects a single row.
TEST_F(SyncCycleTest, OnlyAnAnswerTheCloudWouldRepeatFailsAnEntry)
{
    struct Case {
        const char* name;
        const char* code;
        // The expected class picks the branch below: final must fail on the first cycle, transient
        // must count attempts and back off, noAnswer must leave the entry untouched.
        CloudAnswer answer;
    };
    // The first two cases share a code, as the engine sees the code and not what caused it. A code
    // it does not know counts as transient, so an unfamiliar answer leads to a retry and not to a
    // failed entry.
    const std::vector<Case> cases {
        { "offline", "unavailable", CloudAnswer::noAnswer },
        { "HTTP 503", "unavailable", CloudAnswer::noAnswer },
        { "timeout", "deadline-exceeded", CloudAnswer::transient },
        { "HTTP 429", "resource-exhausted", CloudAnswer::transient },
        { "HTTP 500", "internal", CloudAnswer::transient },
        { "HTTP 409", "aborted", CloudAnswer::transient },
        { "expired sign-in", "unauthenticated", CloudAnswer::transient },
        { "unknown code", "no-such-code", CloudAnswer::transient },
        { "HTTP 403", "permission-denied", CloudAnswer::final },
        { "HTTP 400", "invalid-argument", CloudAnswer::final },
        { "HTTP 404", "not-found", CloudAnswer::final },
        { "HTTP 412", "failed-precondition", CloudAnswer::final },
    };
    Device& d = device();
    auto kind = std::make_shared<AnsweringKind>();
    d.addKind(kind);
    d.startEngine(business());
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString code = QString::fromLatin1(k.code);
        EXPECT_EQ(SyncService::classify(code), k.answer);
        const QString record = QStringLiteral("r%1").arg(++n);
        kind->codes->insert(record, code);
        // The entry goes straight into the queue with no record behind it; the probe kind reads
        // nothing but the entity id.
        rawEntry(d, QStringLiteral("probe"), record, op::update, QStringLiteral("{}"));
        // Well past the attempts a local fault is given.
        for (int attempt = 1; attempt <= SyncService::kMaxAttempts + 3; ++attempt) {
            d.sync();
            const QueueRow e = onlyEntry(d);
            // A final answer ends the case on its first cycle: a permission-denied entry is failed
            // after one sync, with the code kept in its message.
            if (k.answer == CloudAnswer::final) {
                EXPECT_EQ(e.status, QStringLiteral("failed"));
                EXPECT_TRUE(e.errorMessage.contains(code)) << e.errorMessage.toStdString();
                break;
            }
            EXPECT_EQ(e.status, QStringLiteral("pending")) << attempt;
            // Without an answer nothing is counted and no retry time is set, so the next round can
            // sync at once with the clock where it was.
            if (k.answer == CloudAnswer::noAnswer) {
                EXPECT_EQ(e.attempts, 0);
                EXPECT_EQ(e.nextRetryAt, 0);
                continue;
            }
            // After attempt 1 the entry is due 30,000 ms from now. The clock then moves 29,999 ms
            // and a sync must leave the count at 1; one more millisecond makes it due, and the
            // next round expects 2. Being due therefore includes the exact retry time.
            EXPECT_EQ(e.attempts, attempt);
            EXPECT_EQ(e.nextRetryAt, d.time().ms() + SyncService::backoffMillis(attempt));
            EXPECT_TRUE(e.errorMessage.contains(code)) << e.errorMessage.toStdString();
            // Not due yet: another cycle leaves it alone.
            d.time().advanceMs(SyncService::backoffMillis(attempt) - 1);
            d.sync();
            EXPECT_EQ(onlyEntry(d).attempts, attempt);
            d.time().advanceMs(1);
        }
        if (k.answer == CloudAnswer::final) {
            // A failed entry stays in the queue, so it is deleted by hand to keep the next case's
            // onlyEntry true.
            d.run([](Connection& c) { c.execute(QStringLiteral("DELETE FROM sync_queue")); });
            continue;
        }
        // Once the cloud takes it, it goes.
        kind->codes->remove(record);
        // The entry is due by now: the last round moved the clock up to its retry time, or it
        // never had one. Going past kMaxAttempts has not made it fail, so this push can still
        // complete it.
        d.sync();
        EXPECT_TRUE(queueRows(d).empty());
    }
}

// A stock change of an item the cloud has never seen: its update cannot create it, and the
// cloud would refuse it every time.
TEST_F(SyncCycleTest, AnUpdateOfARecordTheCloudLacksFailsAtOnceWithItsReason)
{
    Device& d = device();
    // Inserted directly as a synced row, the item has no create entry in the outbox. The stock
    // change made next is therefore the sole entry, and it targets a document that does not exist.
    const auto ghost = InventoryMapper::toCompanion(item(QStringLiteral("ghost"),
                                                        QStringLiteral("Ghost"), 0),
        business(), 0, 1, std::nullopt, outbox::rowStatus::synced);
    AppDatabase* db = &d.db();
    d.run([db, ghost](Connection& c) { c.insert(db->inventoryTable(), ghost); });
    adjustStock(d, QStringLiteral("ghost"), 3);
    d.startEngine(business());

    const QueueRow last = onlyEntry(d);
    EXPECT_EQ(last.status, QStringLiteral("failed"));
    // A final refusal is not counted as an attempt: the entry fails with its counter still at
    // zero.
    EXPECT_EQ(last.attempts, 0);
    EXPECT_TRUE(last.errorMessage.startsWith(QStringLiteral("not-found"))) << last.errorMessage.toStdString();
    // The failure is recorded in two places, on the queue entry and on the inventory row it
    // belongs to.
    const QString row = d.run([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT sync_status FROM inventory_items WHERE id = 'ghost'")).toText();
    });
    EXPECT_EQ(row, QStringLiteral("failed"));
}

TEST_F(SyncCycleTest, EntriesThatCannotBePushedFailAtOnce)
{
    struct Case {
        const char* name;
        QString type;
        QString id;
        QString operation;
        QString payload;
        bool corrupt;
        QString message;
    };
    // The message is compared in full for each case, so it also shows which check stopped the
    // entry. The ids with slashes would otherwise change the document path: "../../users/u1"
    // points outside the members, and "d1/payments/p9" puts extra path segments into the debt's
    // place.
    const std::vector<Case> cases {
        { "altered payload", e::expense, "x1", op::create, R"({"amount":"5"})", true,
            QStringLiteral("Checksum mismatch — payload corrupted") },
        { "unknown type", QStringLiteral("gadget"), "g1", op::create, "{}", false,
            QStringLiteral("Unknown entityType: gadget") },
        { "path in the id", e::teamMember, "../../users/u1", op::remove, "{}", false,
            QStringLiteral("Invalid document id") },
        { "path in the debt id", e::debtPayment, "p1", op::create,
            R"({"debtId":"d1/payments/p9","amount":5.0})", false,
            QStringLiteral("Invalid document id") },
        { "payment without debt", e::debtPayment, "p2", op::create, R"({"amount":5.0})", false,
            QStringLiteral("debt_payment payload missing debtId") },
    };
    Device& d = device();
    // Rows for the entries whose records must belong to this business.
    d.run([this](Connection& c) {
        // Each id gets a row in both tables although its entry belongs to one of them, which saves
        // telling the ids apart here.
        for (const char* id : { "../../users/u1", "p1", "p2" }) {
            c.execute(QStringLiteral("INSERT INTO team_members (id, business_id, name, role, "
                                     "invited_at, created_at, updated_at) VALUES (?, ?, 'x', "
                                     "'cashier', 0, 0, 0)"),
                { QString::fromLatin1(id), business() });
            c.execute(QStringLiteral("INSERT INTO debt_payments (id, debt_id, business_id, "
                                     "amount, date, created_at, updated_at) VALUES (?, 'd1', ?, "
                                     "5, '2026-12-01', 0, 0)"),
                { QString::fromLatin1(id), business() });
        }
        c.execute(QStringLiteral("INSERT INTO expenses (id, business_id, category, amount, date, "
                                 "created_at, updated_at) VALUES ('x1', ?, 'other', 5, "
                                 "'2026-12-01', 0, 0)"),
            { business() });
    });
    for (const Case& k : cases) {
        rawEntry(d, k.type, k.id, k.operation, k.payload);
        if (k.corrupt) {
            const QString id = k.id;
            d.run([id](Connection& c) {
                // The entry was written for amount 5 and its payload now says 9. Changing the text
                // alone leaves the checksum of the old payload in place, which is what the push
                // has to notice.
                c.execute(QStringLiteral("UPDATE sync_queue SET payload = '{\"amount\":\"9\"}' "
                                         "WHERE entity_id = ?"),
                    { id });
            });
        }
    }
    d.startEngine(business());
    const auto rows = queueRows(d);
    // Stops the test before rows[i] is read beyond the end. The loop pairs rows and cases by
    // position, so it relies on the queue being listed in the order the entries were written.
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rows[i].status, QStringLiteral("failed")) << cases[i].name;
        EXPECT_EQ(rows[i].attempts, 0) << cases[i].name;
        EXPECT_EQ(rows[i].errorMessage, cases[i].message) << cases[i].name;
    }
    // The altered amount must not have reached the cloud; a failed status alone would not prove
    // that.
    EXPECT_FALSE(cloudHas(QStringLiteral("expenses/x1")));
}

TEST_F(SyncCycleTest, NoAnswerCountsNoAttemptAndEndsThePass)
{
    Device& d = device();
    saveExpense(d, expense(QStringLiteral("a"), 1), business());
    saveExpense(d, expense(QStringLiteral("b"), 2), business());
    SyncService& engine = d.startEngine(business(), {});
    // Proves that pushes work before the server goes away, and leaves c and e as the sole entries
    // for the offline part.
    ASSERT_TRUE(queueRows(d).empty());

    saveExpense(d, expense(QStringLiteral("c"), 3), business());
    saveExpense(d, expense(QStringLiteral("e"), 4), business());
    server().switches().setOffline(true);
    d.sync();
    // The switch is on the server while the device still reports a connection, so the cycle does
    // run and ends in error. The offline state belongs to a device without a connection.
    EXPECT_EQ(engine.state(), SyncState::error);
    for (const QueueRow& r : queueRows(d)) {
        EXPECT_EQ(r.status, QStringLiteral("pending"));
        EXPECT_EQ(r.attempts, 0);
        EXPECT_EQ(r.nextRetryAt, 0);
    }
    server().switches().setOffline(false);
    // No clock step is needed before this sync: the entries kept a retry time of 0, so they are
    // due as soon as the server answers again.
    d.sync();
    EXPECT_EQ(engine.state(), SyncState::idle);
    EXPECT_FALSE(engine.lastError());
    EXPECT_TRUE(queueRows(d).empty());
    EXPECT_TRUE(cloudHas(QStringLiteral("expenses/e")));
}

// Two customers show both sides of the rule: a failed entry blocks neither the later change of its
// own record nor the change of another one.
TEST_F(SyncCycleTest, AFailedEntryHoldsNothingBackOfItsRecord)
{
    Device& d = device();
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha")), business());
    saveCustomer(d, customer(QStringLiteral("c2"), QStringLiteral("Baraka")), business());
    d.startEngine(business());
    ASSERT_TRUE(queueRows(d).empty());

    // A later save of c1 is damaged and fails; the row says so.
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha Juma")), business(), op::update);
    // The queue was empty before the save, so the condition on the id matches one entry. Its
    // payload no longer fits its checksum, which makes the entry fail without any answer from the
    // cloud.
    d.run([](Connection& c) {
        c.execute(QStringLiteral("UPDATE sync_queue SET payload = '{}' WHERE entity_id = 'c1'"));
    });
    d.sync();
    auto rowStatus = [&d](const char* id) {
        const QString key = QLatin1String(id);
        return d.run([key](Connection& c) {
            return c.scalar(QStringLiteral("SELECT sync_status FROM customers WHERE id = ?"), { key }).toText();
        });
    };
    ASSERT_EQ(queueRows(d).size(), 1u);
    EXPECT_EQ(onlyEntry(d).status, QStringLiteral("failed"));
    EXPECT_EQ(rowStatus("c1"), QStringLiteral("failed"));

    // c1's change after it goes all the same, and then the row is synced again.
    adjustBalance(d, QStringLiteral("c1"), 500);
    adjustBalance(d, QStringLiteral("c2"), 700);
    d.sync();
    const auto rows = queueRows(d);
    ASSERT_EQ(rows.size(), 1u);
    // The failed rename stays behind while both balance changes have gone.
    EXPECT_EQ(rows[0].entityId, QStringLiteral("c1"));
    EXPECT_EQ(rows[0].status, QStringLiteral("failed"));
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c1")).value("balance").toDouble(), 500.0);
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c2")).value("balance").toDouble(), 700.0);
    // The row's status follows the change pushed last, so it reads synced although an older entry
    // of the record is still failed in the queue.
    EXPECT_EQ(rowStatus("c1"), QStringLiteral("synced"));
}

// Each case's wait ends before the next write is made. If a write were pushed only because a later
// one woke the engine, the wait would run out.
TEST_F(SyncCycleTest, AWriteOfAnyRoadIsPushedSoonWithNothingWrittenAfterIt)
{
    Device& d = device();
    // The engine may now start cycles by itself; this test never calls sync().
    d.setSelfScheduling(true);
    saveAccount(d, account(QStringLiteral("till"), 1000), business());
    saveAccount(d, account(QStringLiteral("bank"), 0), business());
    d.startEngine(business());
    // The start's own cycle must be over first. Otherwise it could pick up the first write, and
    // the test would pass without the outbox having asked for anything.
    ASSERT_TRUE(test::spinUntil([&] { return !d.coordinator().isBusy(); }, 10000));
    ASSERT_TRUE(queueRows(d).empty());
    const SyncCashRepository cash(business(), d.db(), d.policy(), d.time().clock());
    const SyncExpenseRepository expenses(business(), d.db(), d.policy(), d.time().clock());
    struct Case {
        const char* name;
        QString collection;
        // Performs the write through a repository and returns the new record's id, from which the
        // cloud path is built.
        std::function<QString()> write;
    };
    const std::vector<Case> cases {
        { "expense", QStringLiteral("expenses"),
            [&] {
                // The expense is built with an empty id, so the id returned by save is the one the
                // repository gave it. The transfer below does the same.
                Expense::Fields f = expense(QString(), 300).fields();
                f.createdBy = d.uid();
                return test::waitForTask(expenses.save(Expense(f)));
            } },
        { "transfer", QStringLiteral("cash_transactions"),
            [&] {
                CashTransaction::Fields f = transaction(QString(), CashTransactionType::transfer, 100,
                    QStringLiteral("till"), QStringLiteral("bank"))
                                                .fields();
                f.createdBy = d.uid();
                return test::waitForTask(cash.addTransaction(CashTransaction(f)));
            } },
        { "reconciliation", QStringLiteral("daily_reconciliations"),
            [&] {
                DailyReconciliation::Fields f;
                f.accountId = QStringLiteral("till");
                f.date = QStringLiteral("2026-12-01");
                f.closingBalance = 900;
                return test::waitForTask(cash.saveReconciliation(DailyReconciliation(f)));
            } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString id = k.write();
        ASSERT_FALSE(id.isEmpty());
        // Nobody asks for a cycle: the outbox does.
        EXPECT_TRUE(test::spinUntil([&] { return cloudHas(k.collection + u'/' + id); }, 10000));
        EXPECT_TRUE(test::spinUntil([&] { return queueRows(d).empty(); }, 10000));
    }
}

// While one entry is pushed the next is already taken; an entry that waits for its record's
// earlier one holds back the entries written after it, so the batch still reaches the cloud in
// write order.
TEST_F(SyncCycleTest, ABatchReachesTheCloudInWriteOrderAcrossRecords)
{
    struct Case {
        const char* name;
        const char* records; // one letter per entry: a record's first entry creates it
    };
    const Case cases[] = {
        { "a later change right behind its earlier one", "aab" },
        { "interleaved", "abacb" },
        { "three of one record, then two others", "aaabc" },
        { "each record once", "abc" },
    };
    // Every reading of the server's clock is a millisecond on from the one before.
    auto ticks = std::make_shared<std::atomic<qint64>>(0);
    // The server's clock counts nanoseconds: milliseconds times 1,000,000. A step of 1,000,000 is
    // one whole millisecond, the unit in which updatedAt is compared below; with smaller steps two
    // writes could tie. The lambda holds the counter by shared pointer, so it lives as long as the
    // server keeps the clock.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    server().switches().setClock([ticks, start] { return start + ++*ticks * 1'000'000; });
    Device& d = device();
    d.startEngine(business());
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A prefix per case (k1-a, k2-a) keeps the records of earlier cases out of the way, as the
        // device and the cloud are shared.
        const QString prefix = QStringLiteral("k%1-").arg(++n);
        std::map<char, int> deltas; // balance changes per record
        std::map<char, int> last; // each record's last entry
        const std::string records = k.records;
        for (size_t i = 0; i < records.size(); ++i) {
            const char r = records[i];
            const QString id = prefix + QLatin1Char(r);
            // For "aab" the entries are: create a, add 10 to a, create b. That leaves deltas a =
            // 10 and b = 0, and last a = 1 and b = 2.
            if (!last.contains(r)) {
                saveCustomer(d, customer(id, QStringLiteral("Asha")), business());
                deltas[r] = 0;
            } else {
                adjustBalance(d, id, 10);
                deltas[r] += 10;
            }
            last[r] = int(i);
        }
        d.sync();
        EXPECT_TRUE(queueRows(d).empty());
        // A document shows just the time of its latest write, so order is judged by each record's
        // last entry. For "abacb" those are a = 2, c = 3 and b = 4, and the times must run a, c,
        // b.
        std::vector<std::pair<qint64, int>> landed; // (last write's time, last entry)
        for (const auto& [r, entry] : last) {
            const QVariantMap doc = cloudDoc(QStringLiteral("customers/") + prefix + QLatin1Char(r));
            EXPECT_EQ(doc.value("balance").toInt(), deltas[r]) << r;
            landed.emplace_back(remote::timestampMs(doc.value("updatedAt")), entry);
        }
        // Sorted by landing time, the entry numbers must rise. Had b of "aab" landed before the
        // second change of a, the list would read 2, 1 and the comparison would fail.
        std::sort(landed.begin(), landed.end());
        for (size_t i = 1; i < landed.size(); ++i) {
            EXPECT_LT(landed[i - 1].second, landed[i].second) << "written in another order";
        }
    }
}

// Each sequence runs twice, once with a steady clock and once with the clock set back before each
// step after the first. Both runs must end alike, so the order may not depend on the times the
// device stamped.
TEST_F(SyncCycleTest, ARecordsChangesReachTheCloudInWriteOrderWhateverTheClockSays)
{
    enum class Step { create, rename, remove };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool exists; // in the cloud, and live on the second device
        const char* finalName;
    };
    const std::vector<Case> cases {
        { "create, delete", { Step::create, Step::remove }, false, "" },
        { "create, rename", { Step::create, Step::rename }, true, "Asha Juma" },
        { "create, rename, delete", { Step::create, Step::rename, Step::remove }, false, "" },
    };
    Device& d1 = device();
    Device& d2 = addDevice();
    d1.startEngine(business());
    d2.startEngine(business());
    // One row as a device holds it: whether it is there, live, its name and sync status.
    const auto rowOf = [](Device& d, const QString& id) {
        return d.run([id](Connection& c) {
            QString out = QStringLiteral("none");
            c.query(QStringLiteral("SELECT is_deleted, name, sync_status FROM customers WHERE id = ?"),
                { id }, [&](const Row& r) {
                    out = (r.value(0).toInt() ? QStringLiteral("deleted ") : QStringLiteral("live "))
                        + r.value(1).toText() + QLatin1Char(' ') + r.value(2).toText();
                });
            return out.toStdString();
        });
    };
    for (const Case& k : cases) {
        std::vector<std::string> seen[2];
        for (const bool clockBack : { false, true }) {
            // The first number is the case's index, taken from its address in the vector, and the
            // second is the clock flag, so the second case with the clock set back uses "c-1-1".
            const QString id = QStringLiteral("c-%1-%2").arg(&k - cases.data()).arg(clockBack);
            const std::string trace = std::string(k.name) + (clockBack ? ", clock set back" : "");
            for (size_t i = 0; i < k.steps.size(); ++i) {
                // With three steps the clock goes back twice, so the delete is stamped twenty
                // minutes before the create it follows.
                if (clockBack && i > 0) {
                    d1.time().advanceMs(-600'000); // a dead battery, a time-zone fix
                }
                switch (k.steps[i]) {
                case Step::create:
                    saveCustomer(d1, customer(id, QStringLiteral("Asha")), business());
                    break;
                case Step::rename:
                    saveCustomer(d1, customer(id, QStringLiteral("Asha Juma")), business(), op::update);
                    break;
                case Step::remove:
                    // The soft delete and its queue entry are made in one write scope, as a record
                    // and its outbox entry belong together.
                    d1.write([&](OutboxWriteScope& s) {
                        d1.db().customerDao().softDelete(s.connection(), id);
                        s.enqueue(e::customer, id, op::remove, outbox::emptyPayload, 0);
                    });
                    break;
                }
            }
            // The first device pushes, the second pulls what reached the cloud, and the first runs
            // once more so that its row is judged after a further cycle too.
            d1.sync();
            d2.sync();
            d1.sync();
            EXPECT_TRUE(queueRows(d1).empty()) << trace;
            EXPECT_EQ(cloudHas(QStringLiteral("customers/") + id), k.exists) << trace;
            if (k.exists) {
                EXPECT_EQ(cloudDoc(QStringLiteral("customers/") + id).value("name").toString(),
                    QString::fromLatin1(k.finalName))
                    << trace;
                EXPECT_EQ(rowOf(d2, id), "live " + std::string(k.finalName) + " synced") << trace;
            } else {
                // The create and the delete were both pushed before the second device synced, so
                // it never gets a row. The first device keeps its own row, marked as deleted.
                EXPECT_EQ(rowOf(d2, id), "none") << trace;
                // rfind with position 0 is a test for a prefix; the name and status after it are
                // left to the comparison of the two runs.
                EXPECT_EQ(rowOf(d1, id).rfind("deleted ", 0), 0u) << trace;
            }
            seen[clockBack] = { rowOf(d1, id), rowOf(d2, id) };
        }
        EXPECT_EQ(seen[1], seen[0]) << k.name << ": the clock change altered the outcome";
    }
}

TEST_F(SyncCycleTest, AnEngineLeavesOtherBusinessesEntriesAlone)
{
    Device& d = device();
    // Creates the second business in the cloud with this device's user as owner, so that the
    // engine started for it later has somewhere to push.
    test::waitForTask(d.cloud().doc(QStringLiteral("businesses/biz-2"))
                          .set({ { QStringLiteral("ownerUid"), d.uid() } }));
    saveExpense(d, expense(QStringLiteral("mine"), 1), business());
    saveExpense(d, expense(QStringLiteral("theirs"), 2), QStringLiteral("biz-2"));
    // Method accounts repeat their ids across businesses: the payload tells them apart...
    saveAccount(d, account(QStringLiteral("pm_cash"), 10), business());
    // The balances differ, 10 here and 20 there, so the cloud value of 10 shows that the right one
    // of two entries with the same id was pushed.
    saveAccount(d, account(QStringLiteral("pm_cash"), 20), QStringLiteral("biz-2"));
    // ...and without it the entry waits, as two businesses hold the id.
    saveAccount(d, account(QStringLiteral("pm_mpesa"), 0), business(), op::create, false);
    saveAccount(d, account(QStringLiteral("pm_mpesa"), 0), QStringLiteral("biz-2"), op::create,
        false);
    d.startEngine(business());

    EXPECT_TRUE(cloudHas(QStringLiteral("expenses/mine")));
    EXPECT_EQ(cloudDoc(QStringLiteral("cash_accounts/pm_cash")).value("balance").toDouble(), 10.0);
    EXPECT_FALSE(cloudHas(QStringLiteral("cash_accounts/pm_mpesa")));
    QStringList waiting;
    for (const QueueRow& r : queueRows(d)) {
        EXPECT_EQ(r.status, QStringLiteral("pending"));
        waiting << r.entityId;
    }
    // In write order: the other business's expense, its pm_cash, and both pm_mpesa entries, whose
    // owner cannot be told. They are pending and not failed, since another engine may still be
    // able to push them.
    EXPECT_EQ(waiting,
        (QStringList { "theirs", "pm_cash", "pm_mpesa", "pm_mpesa" }));

    // The engine for the other business takes "theirs" and its pm_cash. The two ambiguous pm_mpesa
    // entries are still there for it as well, which gives the count of 2 at the end.
    SyncService& other = d.startEngine(QStringLiteral("biz-2"));
    EXPECT_EQ(other.state(), SyncState::idle) << other.lastError().value_or(QString()).toStdString();
    for (const QueueRow& r : queueRows(d)) {
        EXPECT_EQ(r.status, QStringLiteral("pending")) << r.errorMessage.toStdString();
    }
    // Read by its full path, because the shorter paths used above resolve within the first
    // business.
    EXPECT_TRUE(test::waitForTask(d.cloud().doc(QStringLiteral("businesses/biz-2/expenses/theirs")).get())
                    .exists());
    EXPECT_EQ(queueRows(d).size(), 2u);
}

TEST_F(SyncCycleTest, ACycleRunsOnlyWithABusinessAnActiveMemberAndAConnection)
{
    struct Case {
        const char* name;
        QString businessId;
        bool memberActive;
        QStringList connection;
        bool pushes;
    };
    // Each of the first three cases lacks exactly one condition. The complete case must come last:
    // it pushes the one expense the earlier cases need to find still waiting.
    const std::vector<Case> cases {
        { "no business", QString(), true, { "wifi" }, false },
        { "member not active", business(), false, { "wifi" }, false },
        { "no connection", business(), true, { "none" }, false },
        { "all there", business(), true, { "wifi" }, true },
    };
    Device& d = device();
    saveExpense(d, expense(QStringLiteral("x"), 1), business());
    for (const Case& k : cases) {
        // Set before the engine starts, so that its start already sees the connection of this
        // case.
        d.connectivity().setKinds(k.connection);
        SyncServiceConfig config;
        config.memberActive = k.memberActive;
        SyncService& engine = d.startEngine(k.businessId, config);
        d.sync();
        EXPECT_EQ(queueRows(d).empty(), k.pushes) << k.name;
        // A missing connection is the one reason that shows as offline; the engine without a
        // business or an active member holds the entry back without reporting that state.
        EXPECT_EQ(engine.state() == SyncState::offline, k.connection == QStringList { "none" })
            << k.name;
    }
}

TEST_F(SyncCycleTest, ConnectionChangesDriveTheEngineUntilItIsDisposed)
{
    Device& d = device();
    SyncService& engine = d.startEngine(business());
    ASSERT_EQ(d.connectivity().subscribers(), 1);
    int changes = 0;
    QObject::connect(&engine, &SyncService::changed, [&] { ++changes; });

    d.connectivity().report({ QStringLiteral("none") });
    // The report is handled asynchronously, so the event loop has to turn before the policy knows
    // of it. The comparisons below do the actual checking.
    test::spinUntil([&] { return d.policy().offlineSince().has_value(); });
    const auto firstOffline = d.policy().offlineSince();
    EXPECT_EQ(engine.state(), SyncState::offline);
    // An hour later a second offline report arrives. The recorded moment must stay that of the
    // first one, or the time spent offline would start over with each report.
    d.time().advanceMs(3'600'000);
    d.connectivity().report({ QStringLiteral("none") });
    QCoreApplication::processEvents();
    EXPECT_EQ(d.policy().offlineSince(), firstOffline);

    // Writes made offline wait; the returning connection records itself and syncs.
    saveExpense(d, expense(QStringLiteral("x"), 1), business());
    // A cycle asked for while offline does nothing, so the entry is still there when the
    // connection returns.
    d.sync();
    EXPECT_EQ(queueRows(d).size(), 1u);
    d.connectivity().report({ QStringLiteral("wifi") });
    ASSERT_TRUE(test::spinUntil([&] { return queueRows(d).empty(); }));
    test::spinUntil([&] { return engine.state() == SyncState::idle; });
    EXPECT_FALSE(d.policy().offlineSince());
    const auto settings = d.run([&d](Connection& c) { return d.db().settingsDao().getUserSettings(c); });
    ASSERT_TRUE(settings);
    // Exact equality is possible because the test's clock has not been advanced since the hour's
    // step above.
    EXPECT_EQ(settings->lastOnlineAt, std::optional<qint64>(d.time().ms()));
    // A lower bound, as the number of states passed through on the way back to idle is left open.
    EXPECT_GE(changes, 3);

    // Disposal must end all three ways in: the connection subscription, a requested sync and a
    // further report. The new expense therefore stays queued, and the state stays idle although
    // "none" was reported.
    engine.dispose();
    EXPECT_EQ(d.connectivity().subscribers(), 0);
    saveExpense(d, expense(QStringLiteral("y"), 1), business());
    d.sync();
    d.connectivity().report({ QStringLiteral("none") });
    EXPECT_EQ(queueRows(d).size(), 1u);
    EXPECT_EQ(engine.state(), SyncState::idle);
}

TEST_F(SyncCycleTest, ANewEngineWaitsForTheOldCycleBeforeTakingTheOutbox)
{
    Device& d = device();
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha")), business());
    d.startEngine(business());
    adjustBalance(d, QStringLiteral("c1"), 250);

    // The old engine is mid-push (slow server) when the business is rebuilt.
    server().switches().setDelayMs(400);
    // A reference of the test's own keeps the old engine alive until its cycle has ended, even
    // when another engine takes its place on the device.
    std::shared_ptr<SyncService> old = d.enginePointer();
    auto cycle = old->syncNow();
    // Without this wait the disposal could come before the entry is taken, and the overlap of the
    // two engines would not occur.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto rows = queueRows(d);
        return !rows.empty() && rows.front().status == QStringLiteral("processing");
    }));
    old->dispose();
    std::shared_ptr<SyncService> next = d.makeEngine(business());
    // Started but not awaited: it has to wait for the old cycle, which goes on only while the
    // event loop turns in the waits below.
    auto started = next->start();
    // The old cycle's entry is not handed back while it is still being pushed.
    EXPECT_EQ(queueRows(d).front().status, QStringLiteral("processing"));
    test::waitForTask(std::move(cycle));
    test::waitForTask(std::move(started));
    server().switches().setDelayMs(0);
    test::spinUntil([&] { return !d.coordinator().isBusy(); });
    // One more cycle would push the change again if the old engine's entry had been wrongly put
    // back.
    test::waitForTask(next->syncNow());
    EXPECT_TRUE(queueRows(d).empty());
    // A balance change adds to the cloud's value, so 500 here would mean that both engines had
    // pushed it.
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c1")).value("balance").toDouble(), 250.0);
}

// A till that stops (its disk image kept) with one entry completed and the next taken (with the
// outcome before it, or while the one before was pushed when it is another record's), whether
// that one's commit had reached the cloud or not; or after a power cut took back the outcomes
// of commits that had (their markers still there). On its next start it pushes what is left and
// counts each change once.
TEST_F(SyncCycleTest, ATillStoppedMidPushCountsEachEntryOnceWhenItStartsAgain)
{
    // Says what the disk image and the cloud disagree about. With nextTakenNotLanded the cloud has
    // the first change alone; with the other two it has both, while the image still shows one or
    // both of them as unfinished.
    enum class Stop { nextTakenNotLanded, nextTakenLanded, outcomesLost };
    struct Case {
        const char* name;
        Stop stop;
        bool sameRecord;
    };
    const Case cases[] = {
        { "next taken, its commit not landed", Stop::nextTakenNotLanded, true },
        { "next taken, its commit landed, reply lost", Stop::nextTakenLanded, true },
        { "another record's next taken, its commit not landed", Stop::nextTakenNotLanded, false },
        { "another record's next taken, its commit landed", Stop::nextTakenLanded, false },
        { "both landed, their outcomes lost", Stop::outcomesLost, true },
    };
    cloud::CloudSwitches& sw = server().switches();
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString id = QStringLiteral("c-%1").arg(++n);
        const QString image = dir_.filePath(QStringLiteral("image-%1.sqlite").arg(n));
        Device& d = addDevice();
        // For a single record both saves and both changes go to the same customer, whose balance
        // should end at 150. For two records the changes are 100 and 50 on separate documents,
        // which cloudTotal adds up to the same 150.
        const QString other = k.sameRecord ? id : id + QStringLiteral("-b");
        saveCustomer(d, customer(id, QStringLiteral("Asha")), business());
        saveCustomer(d, customer(other, QStringLiteral("Baraka")), business());
        d.startEngine(business());
        ASSERT_TRUE(queueRows(d).empty());
        adjustBalance(d, id, 100);
        adjustBalance(d, other, 50);
        auto cloudTotal = [&] {
            const double first = cloudDoc(QStringLiteral("customers/") + id).value("balance").toDouble();
            return k.sameRecord ? first
                                : first + cloudDoc(QStringLiteral("customers/") + other).value("balance").toDouble();
        };

        if (k.stop == Stop::outcomesLost) {
            // The image is taken before the sync, so it shows both changes as not yet pushed,
            // while the cloud is about to receive them.
            keepImage(d, image);
            // Requests one and two are the pushes. The third, which would remove the markers,
            // fails, so two markers stay behind as proof that the changes were counted; 0 then
            // switches the failure off.
            sw.failNthRequest(3); // the two pushes, then the markers' removal
            d.sync();
            sw.failNthRequest(0);
            EXPECT_EQ(cloudMarkers(d), 2u);
        } else {
            // The slow answers keep the second push in flight long enough for the image to be
            // taken at exactly that point.
            sw.setDelayMs(300);
            auto cycle = d.enginePointer()->syncNow();
            ASSERT_TRUE(test::spinUntil([&] {
                const auto rows = queueRows(d);
                return rows.size() == 2 && rows[0].status == QStringLiteral("completed")
                    && rows[1].status == QStringLiteral("processing");
            }));
            keepImage(d, image);
            // One request is in flight here, the second entry's push; the flag decides whether it
            // reaches the cloud.
            endCycleInFlight(std::move(cycle), k.stop == Stop::nextTakenLanded, 1);
        }
        // The old engine must be gone before the total is read and the image is started, or it
        // could still push and blur what the restarted till did.
        d.enginePointer()->dispose();
        EXPECT_EQ(cloudTotal(), k.stop == Stop::nextTakenNotLanded ? 100.0 : 150.0);

        // The restart finds entries whose outcome the image does not know. Pushing them blindly
        // would give 200 where the second had landed, or 300 where both had; the markers in the
        // cloud keep the total at 150.
        Device& restarted = addDeviceOn(image);
        restarted.startEngine(business());
        EXPECT_TRUE(queueRows(restarted).empty());
        EXPECT_EQ(cloudTotal(), 150.0);
        EXPECT_EQ(cloudMarkers(restarted), 0u);
        // The engine's commits that skip the disk flush leave every other write flushing.
        EXPECT_EQ(restarted.run([](Connection& c) {
            // SQLite reports 2 for FULL, the level that flushes at commits. The setting belongs to
            // the connection, so a lower level left behind by the engine would apply to later
            // writes too.
            return c.scalar(QStringLiteral("PRAGMA synchronous")).toInt();
        }),
            2);
    }
}

// The markers of one batch are removed while the next batch is pushed. A till that stops then
// (its disk image kept), whether the push and the removal in flight landed or not, counts each
// change once on its next start and leaves no marker.
TEST_F(SyncCycleTest, ATillStoppedWhileABatchsMarkersGoAndTheNextIsPushedCountsEachEntryOnce)
{
    // Two more than a batch holds, so a second batch is certain to exist and to be under way while
    // the first one's markers go.
    constexpr int kCustomers = SyncService::kBatchSize + 2;
    const struct Case {
        const char* name;
        bool landed; // what was in flight reached the cloud, its replies lost
    } cases[] = { { "nothing in flight landed", false }, { "both landed, replies lost", true } };
    cloud::CloudSwitches& sw = server().switches();
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString prefix = QStringLiteral("m%1-").arg(++n);
        const QString image = dir_.filePath(QStringLiteral("cleanup-%1.sqlite").arg(n));
        Device& d = addDevice();
        for (int i = 0; i < kCustomers; ++i) {
            saveCustomer(d, customer(prefix + QString::number(i), QStringLiteral("Asha")), business());
        }
        // Puts the customers in the cloud first, so that the balance changes made next are the
        // only entries in the cycle under test.
        d.startEngine(business());
        ASSERT_TRUE(queueRows(d).empty());
        for (int i = 0; i < kCustomers; ++i) {
            adjustBalance(d, prefix + QString::number(i), 10);
        }
        auto balances = [&] {
            std::vector<double> out;
            for (int i = 0; i < kCustomers; ++i) {
                out.push_back(cloudDoc(QStringLiteral("customers/") + prefix + QString::number(i))
                                  .value("balance")
                                  .toDouble());
            }
            return out;
        };

        // Shorter than in the single-entry test because a whole batch of delayed requests has to
        // pass before the awaited moment comes.
        sw.setDelayMs(40);
        auto cycle = d.enginePointer()->syncNow();
        // The first batch completed, still in the outbox, the next one's first entry taken.
        ASSERT_TRUE(test::spinUntil([&] {
            const auto rows = queueRows(d);
            // The full row count shows that the completed entries have not been deleted yet. Index
            // kBatchSize - 1 is the last entry of the first batch, and kBatchSize is the first of
            // the next.
            return rows.size() == size_t(kCustomers)
                && rows[SyncService::kBatchSize - 1].status == QStringLiteral("completed")
                && rows[SyncService::kBatchSize].status == QStringLiteral("processing");
        }));
        keepImage(d, image);
        // Two requests are in flight here, the removal of the first batch's markers and the push
        // of the next batch's first entry; they land or fail together.
        endCycleInFlight(std::move(cycle), k.landed, 2);
        d.enginePointer()->dispose();

        Device& restarted = addDeviceOn(image);
        restarted.startEngine(business());
        EXPECT_TRUE(queueRows(restarted).empty());
        // A change that was lost would show as 0 and one counted twice as 20, and comparing the
        // whole list names no customer as an exception.
        EXPECT_EQ(balances(), std::vector<double>(kCustomers, 10.0));
        EXPECT_EQ(cloudMarkers(restarted), 0u);
    }
}

// The engine goes while its cycle waits for the database to read the next batch (whose first
// entries are taken in the same call): what it took goes back, and the next engine pushes each
// change once.
TEST_F(SyncCycleTest, AnEngineDisposedWhileItReadsABatchLeavesItsEntriesPending)
{
    Device& d = device();
    saveCustomer(d, customer(QStringLiteral("c1"), QStringLiteral("Asha")), business());
    saveCustomer(d, customer(QStringLiteral("c2"), QStringLiteral("Baraka")), business());
    d.startEngine(business());
    ASSERT_TRUE(queueRows(d).empty());
    adjustBalance(d, QStringLiteral("c1"), 100);
    adjustBalance(d, QStringLiteral("c2"), 50);

    std::atomic<bool> release = false;
    // Holds the database until release is set, so the engine's read has to queue behind it. QCoro
    // tasks start at once, so the captures are used before the first suspension; the lambda itself
    // is a temporary and gone after this statement, so nothing after the co_await may touch them.
    auto busy = [&d, &release]() -> QCoro::Task<void> {
        co_await d.db().run([&release](Connection&) {
            while (!release.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }();
    std::shared_ptr<SyncService> engine = d.enginePointer();
    // The order matters: the cycle asks for its batch, the engine is disposed, and only then is
    // the database let go. Releasing it earlier would let the read finish before the disposal.
    auto cycle = engine->syncNow();
    engine->dispose();
    release = true;
    // The blocking task reads release through a reference, so it has to end before the test
    // returns.
    test::waitForTask(std::move(busy));
    test::waitForTask(std::move(cycle));

    const auto rows = queueRows(d);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.status, QStringLiteral("pending")) << row.entityId.toStdString();
    }
    // Still zero: the entries were given back without either change having been sent.
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c1")).value("balance").toDouble(), 0.0);

    d.startEngine(business());
    EXPECT_TRUE(queueRows(d).empty());
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c1")).value("balance").toDouble(), 100.0);
    EXPECT_EQ(cloudDoc(QStringLiteral("customers/c2")).value("balance").toDouble(), 50.0);
}

// The delay starts at 30,000 ms and doubles with each attempt: 5 gives 480,000, and 6 would give
// 960,000 but is held at 900,000. Zero attempts count like one. At 64 and above, plain doubling
// would overflow a 64-bit number, so the cap must hold there without computing the full power.
TEST_F(SyncCycleTest, BackoffDoublesWithinItsBounds)
{
    // Transient failures are retried without a limit: past the cap the delay stays there.
    const std::vector<std::pair<int, qint64>> cases { { 0, 30'000 }, { 1, 30'000 },
        { 2, 60'000 }, { 4, 240'000 }, { 5, 480'000 }, { 6, 900'000 }, { 8, 900'000 },
        { 64, 900'000 }, { 65, 900'000 }, { 1'000'000, 900'000 } };
    for (const auto& [attempts, delay] : cases) {
        EXPECT_EQ(SyncService::backoffMillis(attempts), delay) << attempts;
    }
}

} // namespace
} // namespace kivora::testing

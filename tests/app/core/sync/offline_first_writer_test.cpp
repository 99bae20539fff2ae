/*
 * Checks that an offline save, change or removal stores the row and its outbox entry in one
 * transaction, or neither. The fixture joins a real database, an offline policy and the writer
 * under a test clock, so times can be compared exactly. Its saveCustomer helper plays the
 * repository: it supplies callbacks that look up the stored version, build the document and write
 * the row, and the writer passes a stamp with id, version, times and status between them. Most
 * tests then read the row and the queue back and compare both with that stamp.
 */
#include "sync_fixture.h"

#include "core/database/daos/customer_dao.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_utils.h"

#include <QRegularExpression>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The fixed 4 is the UUID version digit, and the class of 8, 9, a and b is the variant digit, so a
// random string of the right length does not pass.
const QRegularExpression uuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

class OfflineFirstWriterTest : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        // The policy is initialised before the writer is built on it, so no save in a test can
        // meet a policy that has not loaded its state.
        policy_ = std::make_unique<OfflinePolicyNotifier>(db(), time.clock());
        await(policy_->initialize());
        writer_ = std::make_unique<OfflineFirstWriter>(db(), *policy_, time.clock());
    }

    // A customer save as its repository does it: read the stored version, build the document,
    // write the row with the stamp.
    QCoro::Task<SaveStamp> saveCustomer(
        QString id, QString name, QString phone = QStringLiteral("0712"))
    {
        // The callbacks hold the DAO pointer and copies of the arguments, never references to
        // them, because they can run after this function has returned its task.
        CustomerDao* dao = &db().customerDao();
        return writer_->save(
            outbox::entity::customer, id,
            [dao](Connection& c, const QString& rowId) -> std::optional<StoredVersion> {
                const auto row = dao->getById(c, rowId);
                // No stored row means no earlier version, and the writer then starts at version 1.
                if (!row) {
                    return std::nullopt;
                }
                return StoredVersion { row->localVersion, row->createdAt };
            },
            [name](const SaveStamp& s) {
                return QStringLiteral("{\"id\":\"%1\",\"name\":\"%2\",\"localVersion\":%3}")
                    .arg(s.id, name)
                    .arg(s.localVersion);
            },
            [dao, name, phone](Connection& c, const SaveStamp& s) {
                CustomersTableCompanion row;
                row.id = s.id;
                row.businessId = QString::fromLatin1(kShop);
                row.name = name;
                // A null phone leaves the column unset, which makes the insert fail;
                // AFailingWriteLeavesNeitherRowNorEntry relies on that. An empty but non-null
                // string would still be written.
                if (!phone.isNull()) {
                    row.phone = phone;
                }
                row.createdAt = s.createdAt;
                row.updatedAt = s.now;
                row.syncStatus = s.syncStatus;
                row.localVersion = s.localVersion;
                row.serverUpdatedAt = std::optional<qint64>();
                dao->upsert(c, row);
            });
    }

    std::vector<SyncQueueTableData> queue()
    {
        // Ordering by id returns entries in the order they were queued, so tests can address the
        // first write as entries[0].
        return run([this](Connection& c) {
            return c.select(db().syncQueueTable(), QStringLiteral("ORDER BY id"));
        });
    }
    std::optional<CustomersTableData> customer(const QString& id)
    {
        CustomerDao* dao = &db().customerDao();
        return run([dao, id](Connection& c) { return dao->getById(c, id); });
    }
    qint64 customerCount()
    {
        return run([](Connection& c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
        });
    }

    // Members are destroyed in reverse order, so the writer, which was given this policy, goes
    // before it. Keep the policy declared first.
    std::unique_ptr<OfflinePolicyNotifier> policy_;
    std::unique_ptr<OfflineFirstWriter> writer_;
};

TEST_F(OfflineFirstWriterTest, CreateWritesTheRowAndItsEntryTogether)
{
    // A null id asks for a create, and the writer then makes up the id itself.
    const SaveStamp stamp = await(saveCustomer(QString(), QStringLiteral("Asha")));
    EXPECT_TRUE(stamp.isCreate);
    EXPECT_TRUE(uuidV4.match(stamp.id).hasMatch()) << stamp.id.toStdString();

    const auto row = customer(stamp.id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->syncStatus, QLatin1String("pending_create"));
    EXPECT_EQ(row->localVersion, 1);
    EXPECT_EQ(row->createdAt, time.millis());

    const auto entries = queue();
    ASSERT_EQ(entries.size(), 1u);
    const auto& e = entries[0];
    EXPECT_TRUE(uuidV4.match(e.operationId).hasMatch());
    EXPECT_EQ(e.entityType, QLatin1String("customer"));
    EXPECT_EQ(e.entityId, stamp.id);
    EXPECT_EQ(e.operation, QLatin1String("create"));
    EXPECT_EQ(e.payload,
        QStringLiteral("{\"id\":\"%1\",\"name\":\"Asha\",\"localVersion\":1}").arg(stamp.id));
    // The checksum covers the payload text exactly as stored, so even a change in spacing or key
    // order would alter it.
    EXPECT_EQ(e.checksum, SyncUtils::sha256(e.payload));
    EXPECT_EQ(e.localVersion, 1);
    EXPECT_EQ(e.createdAt, time.millis());
    EXPECT_EQ(e.updatedAt, time.millis());
    EXPECT_EQ(e.status, QLatin1String("pending"));
}

TEST_F(OfflineFirstWriterTest, UpdatesRaiseTheStoredVersionAndKeepTheCreationTime)
{
    const SaveStamp created = await(saveCustomer(QString(), QStringLiteral("Asha")));
    const qint64 createdAt = time.millis();
    // Moving the clock lets the test tell a kept creation time from one that was set again by the
    // later saves.
    time.advance(kMinuteMicros);
    await(saveCustomer(created.id, QStringLiteral("Asha J")));
    const SaveStamp third = await(saveCustomer(created.id, QStringLiteral("Asha Juma")));
    EXPECT_FALSE(third.isCreate);
    EXPECT_EQ(third.localVersion, 3);

    const auto row = customer(created.id);
    EXPECT_EQ(row->localVersion, 3);
    EXPECT_EQ(row->createdAt, createdAt);
    EXPECT_EQ(row->syncStatus, QLatin1String("pending_update"));
    const auto entries = queue();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].operation, QLatin1String("update"));
    EXPECT_EQ(entries[2].localVersion, 3);
    // Each write is its own change: a fresh operation id every time.
    EXPECT_NE(entries[1].operationId, entries[2].operationId);
}

// The caller's id decides between create and update, not whether a row exists. Here the id is
// given but nothing is stored, so the result is an update, yet the version is 1 and the creation
// time is now, as for a new row.
TEST_F(OfflineFirstWriterTest, SaveOfAnUnknownIdIsAnUpdateAtVersionOne)
{
    const SaveStamp stamp
        = await(saveCustomer(QStringLiteral("known-in-cloud"), QStringLiteral("Baraka")));
    EXPECT_FALSE(stamp.isCreate);
    EXPECT_EQ(stamp.localVersion, 1);
    EXPECT_EQ(stamp.createdAt, time.millis());
    const auto entries = queue();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].operation, QLatin1String("update"));
    EXPECT_EQ(
        customer(QStringLiteral("known-in-cloud"))->syncStatus, QLatin1String("pending_update"));
}

TEST_F(OfflineFirstWriterTest, DeletesAndDeltasCarryTheirFixedPayloads)
{
    const SaveStamp created = await(saveCustomer(QString(), QStringLiteral("Asha")));
    CustomerDao* dao = &db().customerDao();
    const QString id = created.id;
    // The new customer starts at balance 0, so -250 and then 100 end at -150, the figure checked
    // below.
    for (double delta : { -250.0, 100.0 }) {
        await(writer_->change(outbox::entity::customer, id, outbox::op::balanceDelta,
            outbox::balanceDeltaPayload(delta), 0, [dao, id, delta](Connection& c) {
                const double balance = dao->getById(c, id)->balance + delta;
                dao->updateBalance(c, id, balance);
            }));
    }
    await(writer_->remove(
        outbox::entity::customer, id, [dao, id](Connection& c) { dao->softDelete(c, id); }));

    const auto entries = queue();
    ASSERT_EQ(entries.size(), 4u);
    // Whole numbers keep their decimal part in the payload. The checksum is taken over this text,
    // so -250 and -250.0 would count as different payloads.
    EXPECT_EQ(entries[1].payload, QLatin1String("{\"balanceDelta\":-250.0}"));
    EXPECT_EQ(entries[2].payload, QLatin1String("{\"balanceDelta\":100.0}"));
    EXPECT_EQ(entries[1].localVersion, 0);
    EXPECT_EQ(entries[3].operation, QLatin1String("delete"));
    EXPECT_EQ(entries[3].payload, QLatin1String("{}"));
    // The expected digest of the two-character payload is written out instead of computed with
    // SyncUtils, so an error in the hash helper cannot hide itself.
    EXPECT_EQ(entries[3].checksum,
        QLatin1String("44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a"));
    EXPECT_EQ(entries[3].localVersion, 0);
    const auto row = customer(id);
    EXPECT_EQ(row->balance, -150);
    EXPECT_EQ(row->isDeleted, 1);
    EXPECT_EQ(row->syncStatus, QLatin1String("pending_delete"));
}

// Either write failing inside the transaction leaves neither.
TEST_F(OfflineFirstWriterTest, AFailingWriteLeavesNeitherRowNorEntry)
{
    struct Case {
        const char* name;
        const char* trigger; // a fixture that makes one of the two writes fail
        bool rowWithoutPhone;
    };
    // The cases fail at different places: the entry's insert, the row's write during a normal
    // save, and the row's write once an entry is already in the queue.
    const Case cases[] = {
        { "failing enqueue",
            "CREATE TRIGGER fail_queue BEFORE INSERT ON sync_queue "
            "BEGIN SELECT RAISE(ABORT, 'outbox full'); END",
            false },
        { "failing row write", nullptr, true },
        { "failing row write after the entry", nullptr, true },
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // All cases share one database, so the trigger from an earlier case must go, or the later
        // ones would fail for the wrong reason.
        exec(QStringLiteral("DROP TRIGGER IF EXISTS fail_queue"));
        if (t.trigger != nullptr) {
            exec(QString::fromLatin1(t.trigger));
        }
        // This case calls write() directly, because it needs the entry queued before the row, an
        // order it sets itself.
        if (QLatin1String(t.name) == QLatin1String("failing row write after the entry")) {
            CustomerDao* dao = &db().customerDao();
            EXPECT_ANY_THROW(await(writer_->write([dao](OutboxWriteScope& scope) {
                scope.enqueue(outbox::entity::customer, QStringLiteral("c9"), outbox::op::create,
                    QStringLiteral("{}"), 1);
                // With only the id set the insert fails, and the rollback must then take back the
                // entry queued just above.
                CustomersTableCompanion incomplete;
                incomplete.id = QStringLiteral("c9");
                dao->upsert(scope.connection(), incomplete);
            })));
        } else {
            EXPECT_ANY_THROW(await(saveCustomer(QString(), QStringLiteral("Asha"),
                t.rowWithoutPhone ? QString() : QStringLiteral("0712"))));
        }
        EXPECT_EQ(customerCount(), 0);
        EXPECT_TRUE(queue().empty());
    }
}

TEST_F(OfflineFirstWriterTest, RestrictedWritesTouchNothing)
{
    await(policy_->markOffline());
    // 48 hours after going offline the restriction already holds, so the limit itself is on the
    // refused side.
    time.advance(48 * kHourMicros);
    bool built = false;
    CustomerDao* dao = &db().customerDao();
    auto attempt = writer_->save(
        outbox::entity::customer, QString(),
        [](Connection&, const QString&) { return std::optional<StoredVersion>(); },
        [&built](const SaveStamp&) {
            // The flag shows that a refused save stops before the document is even built, not
            // merely before it is stored.
            built = true;
            return QStringLiteral("{}");
        },
        [dao](Connection& c, const SaveStamp& s) { dao->softDelete(c, s.id); });
    EXPECT_THROW(await(std::move(attempt)), OfflineRestrictionException);
    EXPECT_FALSE(built);
    EXPECT_TRUE(queue().empty());

    // Going back one minute, to 47 hours and 59 minutes, is enough to allow writes again. The
    // restriction is worked out from the clock at the time of the write and is not remembered from
    // the refused attempt.
    time.advance(-kMinuteMicros);
    EXPECT_NO_THROW(await(saveCustomer(QString(), QStringLiteral("Asha"))));
}

TEST_F(OfflineFirstWriterTest, APayloadAlteredAfterWritingNoLongerMatchesItsChecksum)
{
    await(saveCustomer(QString(), QStringLiteral("Asha")));
    auto entry = queue().at(0);
    EXPECT_EQ(SyncUtils::sha256(entry.payload), entry.checksum);
    // Only the payload column is edited. The stored checksum still belongs to the old text, which
    // is how a reader can notice the change.
    exec(QStringLiteral("UPDATE sync_queue SET payload = replace(payload, 'Asha', 'Eve')"));
    entry = queue().at(0);
    EXPECT_NE(SyncUtils::sha256(entry.payload), entry.checksum);
}

TEST_F(OfflineFirstWriterTest, EntriesOfOneOperationKeepTheirWriteOrder)
{
    // A sale: the invoice, then two stock deltas and the customer's balance, one transaction,
    // one reading of the clock.
    const auto written = await(writer_->write([](OutboxWriteScope& scope) {
        // Each enqueue returns its operation id, so the list records the write order that
        // fetchPending must give back.
        QStringList ops;
        ops << scope.enqueue(outbox::entity::invoice, QStringLiteral("i1"), outbox::op::create,
            QStringLiteral("{\"total\":3000.0}"), 1);
        // p2 is queued before p1 on purpose: sorting by entity id would swap them, and sorting by
        // creation time could not tell them apart, since all four share one clock reading.
        ops << scope.enqueue(outbox::entity::inventoryItem, QStringLiteral("p2"),
            outbox::op::quantityDelta, outbox::quantityDeltaPayload(-2), 0);
        ops << scope.enqueue(outbox::entity::inventoryItem, QStringLiteral("p1"),
            outbox::op::quantityDelta, outbox::quantityDeltaPayload(-1), 0);
        ops << scope.enqueue(outbox::entity::customer, QStringLiteral("c1"),
            outbox::op::balanceDelta, outbox::balanceDeltaPayload(3000), 0);
        return ops;
    }));
    SyncQueueDao* dao = &db().syncQueueDao();
    // The limit of 20 is well above the four entries, so it cuts nothing off.
    const auto pending = run([dao](Connection& c) { return dao->fetchPending(c, 20); });
    ASSERT_EQ(pending.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pending[static_cast<size_t>(i)].operationId, written[i]);
        EXPECT_EQ(pending[static_cast<size_t>(i)].createdAt, time.millis());
    }
    EXPECT_EQ(pending[3].payload, QLatin1String("{\"balanceDelta\":3000.0}"));
    EXPECT_EQ(pending[1].payload, QLatin1String("{\"quantityDelta\":-2.0}"));
}

// Counts its live copies, to show that captured state survives the trip through the worker
// and is released exactly once.
struct Tracked {
    // Copying and moving both add one, because each makes another object whose destructor will
    // later take one away; a moved-from object is destroyed too.
    static inline int alive = 0;
    QString text = QStringLiteral("captured state, long enough to live on the heap");
    Tracked() { ++alive; }
    Tracked(const Tracked& other)
        : text(other.text)
    {
        ++alive;
    }
    Tracked(Tracked&& other) noexcept
        : text(std::move(other.text))
    {
        ++alive;
    }
    ~Tracked() { --alive; }
};

TEST_F(OfflineFirstWriterTest, CapturedStateIsReleasedExactlyOnce)
{
    // The counter is static and outlives a single test run, so it starts from zero here.
    Tracked::alive = 0;
    {
        // The inner block ends the local copy's life before the count is read, so whatever remains
        // would be a copy still held by the writer or the database.
        Tracked state;
        CustomerDao* dao = &db().customerDao();
        await(writer_->remove(outbox::entity::customer, QStringLiteral("c1"),
            [dao, state](Connection& c) { dao->softDelete(c, state.text); }));
        // The size is read from the captured copy inside the callback, which shows that the text
        // arrived whole.
        EXPECT_EQ(
            await(db().run([state](Connection&) { return state.text.size(); })), state.text.size());
        await(db().transaction([state](Connection&) {}));
    }
    // A positive count would mean a copy was kept, and a negative one that a copy was destroyed
    // twice.
    EXPECT_EQ(Tracked::alive, 0);
}

} // namespace

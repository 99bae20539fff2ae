/*
 * Checks that local stock and the cloud copy agree after creates, edits, sales, merges and pulls.
 * Repository writes change a row and queue an outbox entry; PushedCloud replays the entries on
 * in-memory documents, settles the rows and empties the queue. The rule behind most tests is that
 * a stock change to a known item travels as a delta and never as a total, so changes from several
 * devices add up. The remaining tests cover payloads, repeated saves, the offline limit and writes
 * to rows that do not exist.
 */
#include "inventory_fixture.h"

#include "core/sync/offline_level.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_utils.h"
#include "features/inventory/data/inventory_mapper.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The cloud side of the outbox as the sync engine applies it: a create or update merges the
// payload's own keys into the document, a delta is an increment; each pushed entry then
// settles the local row the way the engine does.
class PushedCloud {
public:
    // Keyed by entity id. The first push for an id creates an empty document, and later pushes add
    // to it.
    QHash<QString, QVariantMap> docs;

    void push(InventoryTest& t, const LocalInventoryRepository& local, AppDatabase& db)
    {
        // Entries are replayed in id order, so a create is applied before the deltas queued after
        // it.
        for (const SyncQueueTableData& e : t_entries(t, db)) {
            QVariantMap& doc = docs[e.entityId];
            if (e.operation == outbox::op::create || e.operation == outbox::op::update) {
                const QVariantMap payload
                    = OrderedJson::parseObject(e.payload.toUtf8())->toVariantMap();
                // Only the keys in the payload are overwritten. An update without stock keys
                // therefore leaves the document's stock alone.
                for (auto it = payload.begin(); it != payload.end(); ++it)
                    doc.insert(it.key(), it.value());
            } else if (e.operation == outbox::op::quantityDelta) {
                const double d = OrderedJson::parseObject(e.payload.toUtf8())
                                     ->value(QStringLiteral("quantityDelta"))
                                     .toDouble();
                // Stock is held under two keys, and both must move by the same amount or readers
                // of one would see an old figure.
                doc[QStringLiteral("currentStock")] = doc.value("currentStock").toDouble() + d;
                doc[QStringLiteral("stock")] = doc.value("stock").toDouble() + d;
                // Takes the pushed amount off the row's pending delta, which is why the tests
                // expect quantityDelta to be 0 after a push.
                await(local.consumeQuantityDelta(e.entityId, d));
            }
            await(local.markSynced(e.entityId, 1));
        }
        // The queue is emptied after everything has been applied, so the next push does not count
        // the same delta twice.
        const SyncQueueTableTable* q = &db.syncQueueTable();
        await(db.run([q](Connection& c) { c.deleteWhere(*q); }));
    }

    // A pulled document replaces the row, stock included.
    void pull(const LocalInventoryRepository& local, const QString& id)
    {
        await(local.upsert(InventoryMapper::fromFirestore(docs.value(id), id), 1000, 1,
            QStringLiteral("synced"), 2));
    }

    // An unknown id gives 0, the same as a document without stock, so assert a non-zero figure to
    // prove that a document exists.
    double stock(const QString& id) const
    {
        return docs.value(id).value("currentStock").toDouble();
    }

private:
    static std::vector<SyncQueueTableData> t_entries(InventoryTest&, AppDatabase& db)
    {
        const SyncQueueTableTable* q = &db.syncQueueTable();
        return await(
            db.run([q](Connection& c) { return c.select(*q, QStringLiteral("ORDER BY id")); }));
    }
};

class SyncInventoryRepositoryTest : public InventoryTest {
protected:
    // Lives as long as the test, so documents build up over several pushes.
    PushedCloud cloud;
    void push() { cloud.push(*this, repo->local(), db()); }
};

} // namespace

// The write and push sequence on one item, row by row.
TEST_F(SyncInventoryRepositoryTest, StockStaysRightThroughEditsSalesAndPulls)
{
    // Create 10.
    const auto created = await(repo->save(item("Unga", 10, "U1")));
    ASSERT_EQ(created.kind, InventorySaveResult::Kind::Created);
    const QString id = created.id;
    push();
    EXPECT_EQ(row(id).quantity, 10);
    EXPECT_EQ(row(id).quantityDelta, 0);
    EXPECT_EQ(cloud.stock(id), 10);

    // A sale of 2, then a name edit from a form that opened with 8 and still shows 8.
    await(repo->adjustQuantity(id, -2));
    InventoryItem::Fields edited = item("Unga safi", 8, "U1").fields();
    edited.id = id;
    // The typed stock equals the opened stock, so the edit carries no stock change. The sale stays
    // a delta of its own, and 10 - 2 gives 8 on both sides.
    await(repo->save(InventorySave { .item = InventoryItem(edited), .openedStock = 8.0 }));
    for (const auto& e : entries())
        if (e.operation == outbox::op::update) {
            // A total in the payload would overwrite sales made elsewhere, so an update may carry
            // neither stock key.
            EXPECT_FALSE(e.payload.contains("currentStock"));
            EXPECT_FALSE(e.payload.contains("\"stock\":"));
        }
    push();
    EXPECT_EQ(row(id).quantity, 8);
    EXPECT_EQ(row(id).quantityDelta, 0);
    EXPECT_EQ(cloud.stock(id), 8);

    // An edit from 8 to 12 goes as a delta of 4.
    edited.currentStock = 12;
    // The delta is measured from the stock the form opened with: 12 - 8 = 4.
    await(repo->save(InventorySave { .item = InventoryItem(edited), .openedStock = 8.0 }));
    // The queue was emptied by the last push, so these two are the field update and its delta. The
    // assert also guards the index below.
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(entries()[1].operation, outbox::op::quantityDelta);
    EXPECT_EQ(entries()[1].payload, outbox::quantityDeltaPayload(4));
    push();
    EXPECT_EQ(row(id).quantity, 12);
    EXPECT_EQ(row(id).quantityDelta, 0);
    EXPECT_EQ(cloud.stock(id), 12);

    // Another device sells 3 in the cloud; a local name edit does not undo it.
    cloud.docs[id]["currentStock"] = 9.0;
    cloud.docs[id]["stock"] = 9.0;
    edited.name = "Unga bora";
    // Opened and typed stock are both 12, so the name is sent and no delta. Sending the total
    // would have put the cloud back from 9 to 12.
    await(repo->save(InventorySave { .item = InventoryItem(edited), .openedStock = 12.0 }));
    push();
    cloud.pull(repo->local(), id);
    EXPECT_EQ(row(id).quantity, 9);
    EXPECT_EQ(row(id).quantityDelta, 0);
    EXPECT_EQ(cloud.stock(id), 9);
    EXPECT_EQ(cloud.docs[id]["name"], "Unga bora");
}

TEST_F(SyncInventoryRepositoryTest, ANewItemMergesOnlyIntoAnActiveLiveItem)
{
    const QString active = await(repo->save(item("Sukari", 7, "S1"))).id;
    const QString hidden = await(repo->save(item("Chumvi", 3, "C1"))).id;
    // Plain SQL bypasses the repository, so this change queues nothing.
    exec("UPDATE inventory_items SET is_active = 0 WHERE id = ?", { hidden });
    push();

    // Same SKU as the active item, another name: that item +5.
    const auto merged = await(repo->save(item("Sugar 1kg", 5, "S1")));
    EXPECT_EQ(merged.kind, InventorySaveResult::Kind::Merged);
    EXPECT_EQ(merged.id, active);
    // A merge adds stock to the existing item and keeps its name; the new name typed for the same
    // SKU is dropped.
    EXPECT_EQ(merged.name, "Sukari");
    push();
    EXPECT_EQ(row(active).quantity, 12);
    EXPECT_EQ(row(active).quantityDelta, 0);
    EXPECT_EQ(cloud.stock(active), 12);

    // Same SKU as the inactive item: a new row and document of its own.
    const auto fresh = await(repo->save(item("Salt", 5, "C1")));
    // An inactive item must not swallow new stock, since the user would not see where it went.
    // Both items keep their own figures, 5 and 3.
    EXPECT_EQ(fresh.kind, InventorySaveResult::Kind::Created);
    EXPECT_NE(fresh.id, hidden);
    push();
    EXPECT_EQ(row(fresh.id).quantity, 5);
    EXPECT_EQ(row(hidden).quantity, 3);
    EXPECT_EQ(cloud.stock(fresh.id), 5);
    EXPECT_EQ(cloud.stock(hidden), 3);
}

TEST_F(SyncInventoryRepositoryTest, MergeRules)
{
    const QString soda = await(repo->save(item("Soda", 4, "X9"))).id;
    struct Case {
        const char* what;
        InventoryItem newItem;
        bool merges;
    };
    // An equal name in any case is enough to merge, but a return stays separate even if both its
    // name and SKU match, as it must not raise the stock for sale.
    const Case cases[] = {
        { "name in another case", item("SODA", 1), true },
        { "a return with the same SKU", item("Soda", 1, "X9", "customerReturn"), false },
        { "an old return with the same name", item("Soda", 1, {}, "return"), false },
        { "another name and SKU", item("Maji", 1, "M1"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = await(repo->save(c.newItem));
        EXPECT_EQ(r.kind == InventorySaveResult::Kind::Merged, c.merges);
        EXPECT_EQ(r.id == soda, c.merges);
    }
    // A merge of stock 0 still queues its delta and raises the version.
    const qint64 before = row(soda).localVersion;
    await(repo->save(item("soda", 0)));
    EXPECT_EQ(row(soda).localVersion, before + 1);
    EXPECT_EQ(entries().back().payload, outbox::quantityDeltaPayload(0));
}

TEST_F(SyncInventoryRepositoryTest, EntriesCarryTheirPayloadsChecksumsAndVersions)
{
    const QString id = await(repo->save(item("Chai", 2))).id;
    InventoryTableData r = row(id);
    EXPECT_EQ(r.syncStatus, "pending_create");
    EXPECT_EQ(r.localVersion, 1);
    InventoryItem::Fields f = InventoryMapper::fromRow(r).fields();
    f.name = "Chai kali";
    await(repo->save(InventoryItem(f)));
    // The four writes from save to remove give four entries, in this order, and the indexes below
    // rely on it.
    await(repo->updatePricing(id, 500, 900));
    await(repo->remove(id));
    const auto e = entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].operation, "create");
    EXPECT_TRUE(e[0].payload.contains("\"currentStock\":2.0"));
    EXPECT_EQ(e[1].operation, "update");
    EXPECT_EQ(e[1].localVersion, 2);
    // The payload must be exactly what updatePayload writes, key order included, since the text is
    // compared and hashed.
    EXPECT_EQ(e[1].payload,
        QString::fromUtf8(
            OrderedJson::write(SyncInventoryRepository::updatePayload(InventoryItem(f)))));
    // A price change sends its two keys and nothing else, so it can't disturb other fields when
    // merged.
    EXPECT_EQ(e[2].payload, R"({"costPrice":500.0,"unitPrice":900.0})");
    EXPECT_EQ(e[3].payload, "{}");
    for (const auto& entry : e) {
        EXPECT_EQ(entry.entityType, "inventory_item");
        // The checksum covers the payload text as stored, so writing the same JSON differently
        // would break it.
        EXPECT_EQ(entry.checksum, SyncUtils::sha256(entry.payload));
    }
    r = row(id);
    // Removal marks the row and keeps it, so it can still be read here while the delete waits to
    // be synced.
    EXPECT_EQ(r.isDeleted, 1);
    EXPECT_EQ(r.syncStatus, "pending_delete");
    EXPECT_EQ(syncRequests, 4);
}

// An id without a row is treated as an update of something this device has not stored yet, so the
// row is created with version 1.
TEST_F(SyncInventoryRepositoryTest, AnItemWithAnIdButNoRowIsStoredWholeAsAnUpdate)
{
    InventoryItem::Fields f = item("Quick add", 6).fields();
    f.id = "4f0c3a1e-0000-4000-8000-000000000001";
    const auto r = await(repo->save(InventoryItem(f)));
    EXPECT_EQ(r.kind, InventorySaveResult::Kind::Updated);
    EXPECT_EQ(row(f.id).syncStatus, "pending_update");
    EXPECT_EQ(row(f.id).localVersion, 1);
    EXPECT_EQ(row(f.id).quantity, 6);
    // The first copy on this device carries its stock, or the cloud would have none.
    EXPECT_TRUE(entries().front().payload.contains("\"currentStock\":6.0"));
}

TEST_F(SyncInventoryRepositoryTest, ARetriedSaveWithTheSameIdsWritesNothingTwice)
{
    const QString soda = await(repo->save(item("Soda", 4, "X9"))).id;
    // The operation id marks both saves as one action. The second reports Merged again but adds
    // nothing: 4 + 5 = 9, not 14.
    const InventorySave restock { .item = item("Soda", 5, "X9"), .operationId = newUuid() };
    EXPECT_EQ(await(repo->save(restock)).kind, InventorySaveResult::Kind::Merged);
    EXPECT_EQ(await(repo->save(restock)).kind, InventorySaveResult::Kind::Merged);
    EXPECT_EQ(row(soda).quantity, 9);

    // For a create, the id chosen in advance plays the same part: the repeat finds its own row and
    // returns the same id without merging into it.
    const InventorySave create { .item = item("Maji", 3), .newId = newUuid() };
    EXPECT_EQ(await(repo->save(create)).id, create.newId);
    EXPECT_EQ(await(repo->save(create)).id, create.newId);
    // One create for each product and one delta for the restock; the repeats queued nothing.
    EXPECT_EQ(entries().size(), 3u);
}

TEST_F(SyncInventoryRepositoryTest, RefusedWhenOfflineTooLongWritesNothing)
{
    await(policy->markOffline());
    // Moves the test clock far enough past the offline mark for the policy to refuse writes.
    time.advance(48 * kHourMicros);
    EXPECT_THROW(await(repo->save(item("Chai", 1))), OfflineRestrictionException);
    // The id has no row, but that alone is no error, as the test below shows, so the exception
    // comes from the offline rule.
    EXPECT_THROW(await(repo->adjustQuantity("x", 1)), OfflineRestrictionException);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(syncRequests, 0);
}

// A write by id is queued even when this device holds no such row, so the change can still reach
// the cloud. No placeholder row is made for it.
TEST_F(SyncInventoryRepositoryTest, WritesToAMissingRowStillQueue)
{
    await(repo->adjustQuantity("missing", 2));
    await(repo->updatePricing("missing", 1, 2));
    await(repo->remove("missing"));
    EXPECT_EQ(entries().size(), 3u);
    EXPECT_EQ(count("inventory_items"), 0);
}

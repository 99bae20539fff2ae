/*
 * Builds a stock repository and its offline policy on the database that SyncTest provides, with
 * helpers to make items and read rows, queue entries and counts back. The repository's sync
 * callback only raises a counter, so tests can see that a sync was requested.
 */
#pragma once

#include "sync_fixture.h"

#include "core/database/daos/inventory_dao.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/utils/ordered_json.h"
#include "features/inventory/data/sync_inventory_repository.h"

#include <memory>
#include <vector>

namespace kivora::testing {

// A business's stock on a fresh database, with the writer the screens use.
class InventoryTest : public SyncTest {
protected:
    void SetUp() override
    {
        // Must run first, since the policy and repository below use its database and clock.
        SyncTest::SetUp();
        policy = std::make_unique<OfflinePolicyNotifier>(db(), time.clock());
        await(policy->initialize());
        repo = std::make_shared<SyncInventoryRepository>(
            kShop, db(), [this] { ++syncRequests; }, *policy);
    }

    static InventoryItem item(const QString& name, double stock, const QString& sku = {},
        const QString& type = QStringLiteral("stock"))
    {
        InventoryItem::Fields f;
        f.name = name;
        f.sku = sku;
        f.currentStock = stock;
        f.productType = type;
        f.unit = QStringLiteral("pcs");
        f.unitPrice = 1000;
        f.costPrice = 700;
        return InventoryItem(f);
    }

    InventoryTableData row(const QString& id)
    {
        auto r = await(repo->local().getRawById(id));
        // Records a failure without stopping the test; the caller then gets a default row.
        if (!r)
            ADD_FAILURE() << "no row " << id.toStdString();
        return r.value_or(InventoryTableData {});
    }

    std::vector<SyncQueueTableData> entries()
    {
        const SyncQueueTableTable* t = &db().syncQueueTable();
        // Sorted by id so tests can rely on the position of each entry.
        return run([t](Connection& c) { return c.select(*t, QStringLiteral("ORDER BY id")); });
    }

    qint64 count(const QString& table)
    {
        return run([table](Connection& c) {
            // The name is joined into the SQL unescaped, so pass a plain table name.
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
        });
    }

    std::unique_ptr<OfflinePolicyNotifier> policy;
    std::shared_ptr<SyncInventoryRepository> repo;
    int syncRequests = 0;
};

} // namespace kivora::testing

#pragma once

#include "core/database/watch_stream.h"
#include "core/sync/offline_first_writer.h"
#include "features/inventory/data/local_inventory_repository.h"
#include "features/inventory/domain/models/inventory_item.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;
class OfflinePolicyNotifier;
class OutboxWriteScope;

// What a save did, for the caller's message.
struct InventorySaveResult {
    enum class Kind {
        Created, // a new item under `id`
        Updated, // the item `id` rewritten
        Merged, // a new item's stock added to the existing item `id` named `name`
    };
    Kind kind = Kind::Created;
    QString id {};
    QString name {};
    friend bool operator==(const InventorySaveResult&, const InventorySaveResult&) = default;
};

// One save of an item, with what only its caller knows.
struct InventorySave {
    InventoryItem item {};
    // For an edit: the stock the form opened with. The edit's stock change (entered minus
    // opened) is queued as a delta; an update itself never carries stock, so sales made
    // meanwhile on this or another device are not overwritten. Without it an update leaves
    // the stock as stored.
    std::optional<double> openedStock {};
    // For a new item: its id, drawn once by the caller so that a retry finds the item it
    // already wrote. Empty: drawn by the save.
    QString newId {};
    // The operation id of the first outbox entry, drawn once by the caller for the same reason.
    // Empty: drawn by the save.
    QString operationId {};
};

// Callers keep the repository alive while its tasks run (the providers hand out shared
// pointers).
// The writer of stock items for the screens and the operations: each write asks the offline
// policy, writes its row and its outbox entries in one transaction, then asks for a sync.
// The *Step functions are the same writes as steps of a caller's transaction; they ask
// nothing and start no sync (the caller does both once for the whole operation).
class SyncInventoryRepository {
public:
    using ChangeCallback = std::function<void()>;

    SyncInventoryRepository(QString businessId, AppDatabase& db, ChangeCallback onChange,
        const OfflinePolicyNotifier& policy);

    const QString& businessId() const { return local_.businessId(); }
    const LocalInventoryRepository& local() const { return local_; }
    AppDatabase& database() const { return *db_; }
    const OfflinePolicyNotifier& policy() const { return *policy_; }
    // Asks the sync engine to run; what every completed write does.
    void notifyChanged() const;

    QCoro::Task<InventorySaveResult> save(InventoryItem item);
    QCoro::Task<InventorySaveResult> save(InventorySave request);
    QCoro::Task<void> adjustQuantity(QString id, double delta);
    QCoro::Task<void> updatePricing(QString id, double costPrice, double unitPrice);
    QCoro::Task<void> remove(QString id);
    QCoro::Task<std::optional<InventoryItem>> getById(QString id) const;
    WatchStream<std::vector<InventoryItem>> watchAll() const { return local_.watchAll(); }
    WatchStream<std::vector<InventoryItem>> watchLowStock() const { return local_.watchLowStock(); }

    // Steps of a caller's transaction.
    InventorySaveResult saveStep(OutboxWriteScope& scope, const InventorySave& request) const;
    // `operationId` empty: a fresh one.
    void adjustQuantityStep(OutboxWriteScope& scope, const QString& id, double delta,
        const QString& operationId = {}) const;
    void updatePricingStep(
        OutboxWriteScope& scope, const QString& id, double costPrice, double unitPrice) const;
    void removeStep(OutboxWriteScope& scope, const QString& id) const;

    // The payload of an update: the item's document without its stock keys.
    static OrderedMap updatePayload(const InventoryItem& item);
    // Whether an operation whose first entry has this operation id was already written.
    bool operationWritten(OutboxWriteScope& scope, const QString& operationId) const;

private:
    void enqueue(OutboxWriteScope& scope, const QString& operationId, const QString& entityId,
        const QString& operation, const QString& payload, qint64 localVersion) const;
    std::optional<InventoryTableData> activeByCode(
        Connection& c, const char* column, const QString& code) const;

    AppDatabase* db_;
    const OfflinePolicyNotifier* policy_;
    LocalInventoryRepository local_;
    ChangeCallback onChange_;
};

} // namespace kivora

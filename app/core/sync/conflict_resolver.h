#pragma once

#include "core/database/connection.h"
#include "core/platform/cloud_documents.h"
#include "core/sync/sync_clock.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;
class EngineQueue;

// Writes to the local database that a push decided; the engine runs them in the same
// transaction as the entry's status change, so neither stays without the other.
using LocalWrite = std::function<void(Connection&)>;

// The stock an item ends with after its conflict was settled, and the local writes that put it
// there. `completedEntries` are the item's queued stock entries pushed as part of it.
struct InventoryResolution {
    double quantity = 0;
    LocalWrite localWrite;
    std::vector<qint64> completedEntries;
};

// Settles a record changed both here and in the cloud since this device last synced it.
class ConflictResolver {
public:
    ConflictResolver(AppDatabase& db, QString tenantOwnerUid, QString businessId,
        CloudDocuments cloud, const EngineQueue& queue, MicrosClock clock = systemMicros);

    const QString& tenantOwnerUid() const { return tenantOwnerUid_; }

    // Marks the local invoice "conflict"; nothing is pushed.
    LocalWrite flagInvoiceConflict(const QString& invoiceId) const;
    // None: the local copy is pushed. Else the cloud copy won, and the write replaces the local
    // row with it: synced, the cloud's time, the row's own creation time and version, a
    // balance equal to the cloud's plus the balance changes still queued here; the customer's
    // queued saves are cancelled (its balance changes stay queued and are pushed later).
    QCoro::Task<std::optional<LocalWrite>> resolveCustomerConflict(
        QString customerId, QVariantMap cloudData) const;
    // As for customers; the debt's queued saves are cancelled.
    QCoro::Task<std::optional<LocalWrite>> resolveDebtConflict(
        QString debtId, QVariantMap cloudData) const;
    // Pushes the item's queued stock changes (each with its marker), reads the cloud stock and
    // gives the write that sets quantity = cloud stock + the changes made meanwhile.
    QCoro::Task<InventoryResolution> resolveInventoryConflict(QString itemId) const;

    // The cloud copy wins when both exist and the local change is older than the cloud's.
    static bool cloudWins(qint64 localUpdatedAt, const QVariantMap& cloudData);

private:
    AppDatabase& db_;
    QString tenantOwnerUid_;
    QString businessId_;
    CloudDocuments cloud_;
    const EngineQueue& queue_;
    MicrosClock clock_;
};

} // namespace kivora

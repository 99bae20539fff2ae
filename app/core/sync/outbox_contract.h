#pragma once

#include <QString>

namespace kivora::outbox {

// Entity types and operations of outbox entries, compared exactly by the sync engine.
namespace entity {
inline const QString invoice = QStringLiteral("invoice");
inline const QString customer = QStringLiteral("customer");
inline const QString inventoryItem = QStringLiteral("inventory_item");
inline const QString debt = QStringLiteral("debt");
inline const QString debtPayment = QStringLiteral("debt_payment");
inline const QString expense = QStringLiteral("expense");
inline const QString cashAccount = QStringLiteral("cash_account");
inline const QString cashTransaction = QStringLiteral("cash_transaction");
inline const QString reconciliation = QStringLiteral("reconciliation");
inline const QString teamMember = QStringLiteral("team_member");
} // namespace entity

namespace op {
inline const QString create = QStringLiteral("create");
inline const QString update = QStringLiteral("update");
inline const QString remove = QStringLiteral("delete");
inline const QString balanceDelta = QStringLiteral("balance_delta");
inline const QString quantityDelta = QStringLiteral("quantity_delta");
inline const QString priceUpdate = QStringLiteral("price_update");
} // namespace op

// Sync status of a synced record's own row.
namespace rowStatus {
inline const QString pendingCreate = QStringLiteral("pending_create");
inline const QString pendingUpdate = QStringLiteral("pending_update");
inline const QString pendingDelete = QStringLiteral("pending_delete");
inline const QString synced = QStringLiteral("synced");
inline const QString conflict = QStringLiteral("conflict");
// Its latest change was refused by the cloud and waits on the sync page for Retry or Discard.
inline const QString failed = QStringLiteral("failed");
} // namespace rowStatus

// The local table holding an entity type's rows (every one has id, business_id and
// sync_status); empty for a type without one.
QString rowTable(const QString& entityType);

// The payload of every delete entry.
inline const QString emptyPayload = QStringLiteral("{}");

// Delta payloads carry only the change, as floating-point JSON numbers.
QString balanceDeltaPayload(double delta);
QString quantityDeltaPayload(double delta);
QString priceUpdatePayload(double costPrice, double unitPrice);

} // namespace kivora::outbox

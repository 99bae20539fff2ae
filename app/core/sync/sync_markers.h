#pragma once

#include "core/platform/cloud_documents.h"

#include <QString>

namespace kivora {

// The record that one outbox entry was applied in the cloud:
// businesses/{businessId}/sync_ops/{operationId}, created in the same commit as the entry's
// writes with the precondition that it does not exist. A commit refused with "already-exists"
// was applied before (its reply was lost), so nothing is applied twice.
struct SyncMarkers {
    static DocumentReference document(
        const CloudDocuments& cloud, const QString& businessId, const QString& operationId);
    static void addTo(WriteBatch& batch, const CloudDocuments& cloud, const QString& businessId,
        const QString& operationId, const QString& entityType, const QString& entityId);
    static bool isAlreadyApplied(const std::exception& error);
};

} // namespace kivora

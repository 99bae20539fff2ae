/*
 * Builds the marker write that lets an outbox entry's batch apply only once, and recognises the
 * refusal of a repeat. Both ids are checked while the path is built, so a bad one throws before
 * the batch gains the marker.
 */
#include "core/sync/sync_markers.h"

#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_field_value.h"
#include "core/sync/remote_documents.h"

namespace kivora {

DocumentReference SyncMarkers::document(
    const CloudDocuments& cloud, const QString& businessId, const QString& operationId)
{
    return cloud.doc(QStringLiteral("businesses/") + remote::checkedId(businessId)
        + QStringLiteral("/sync_ops/") + remote::checkedId(operationId));
}

void SyncMarkers::addTo(WriteBatch& batch, const CloudDocuments& cloud, const QString& businessId,
    const QString& operationId, const QString& entityType, const QString& entityId)
{
    // A plain set would overwrite the existing marker and let the repeated batch through.
    batch.create(document(cloud, businessId, operationId),
        { { QStringLiteral("entityType"), entityType }, { QStringLiteral("entityId"), entityId },
            { QStringLiteral("appliedAt"), CloudFieldValue::serverTimestamp() } });
}

bool SyncMarkers::isAlreadyApplied(const std::exception& error)
{
    // The pointer cast gives null for other exception types, so they return false.
    const auto* cloud = dynamic_cast<const CloudException*>(&error);
    return cloud && cloud->code() == QLatin1String("already-exists");
}

} // namespace kivora

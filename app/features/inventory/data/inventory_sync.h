#pragma once

#include "core/sync/entity_sync.h"

namespace kivora {

// Stock items in the sync engine: stock moved by increments; a member narrowed to their own
// items pulls only those.
class InventorySync final : public EntitySync {
public:
    QStringList entityTypes() const override;
    QCoro::Task<PushOutcome> push(
        const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const override;
    std::vector<PullKind> pullKinds(const SyncPullScope& scope) const override;
    std::optional<QString> pullScopeMark(
        const PullKind& kind, const SyncPullOptions& options) const override;
    QCoro::Task<std::vector<RemoteDocument>> fetchSince(CloudDocuments cloud,
        SyncPullOptions options, PullKind kind, qint64 since) const override;
    void writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
        const std::vector<RemoteDocument>& documents) const override;
};

} // namespace kivora

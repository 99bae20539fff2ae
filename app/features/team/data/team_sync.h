#pragma once

#include "core/sync/entity_sync.h"

namespace kivora {

// Team members in the sync engine.
class TeamSync final : public EntitySync {
public:
    QStringList entityTypes() const override;
    QCoro::Task<PushOutcome> push(
        const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const override;
    std::vector<PullKind> pullKinds(const SyncPullScope& scope) const override;
    // Members never pull the team; the rows their own session keeps stay.
    QSet<QString> dropUnreadable(
        Connection& c, const PulledRows& rows, const PullKind& kind) const override;
    QCoro::Task<std::vector<RemoteDocument>> fetchSince(CloudDocuments cloud,
        SyncPullOptions options, PullKind kind, qint64 since) const override;
    void writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
        const std::vector<RemoteDocument>& documents) const override;
};

} // namespace kivora

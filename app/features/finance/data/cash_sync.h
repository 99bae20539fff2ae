#pragma once

#include "core/sync/entity_sync.h"

namespace kivora {

// Cash accounts, their transactions and the daily reconciliations in the sync engine.
class CashSync final : public EntitySync {
public:
    QStringList entityTypes() const override;
    QCoro::Task<PushOutcome> push(
        const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const override;
    std::vector<PullKind> pullKinds(const SyncPullScope& scope) const override;
    // The accounts start over when their pull turns partial or whole.
    std::optional<QString> pullScopeMark(
        const PullKind& kind, const SyncPullOptions& options) const override;
    QCoro::Task<std::vector<RemoteDocument>> fetchSince(CloudDocuments cloud,
        SyncPullOptions options, PullKind kind, qint64 since) const override;
    void writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
        const std::vector<RemoteDocument>& documents) const override;
    // An account with a transaction still to push keeps its balance.
    QSet<QString> heldBack(
        Connection& c, const PulledRows& rows, const PullKind& kind) const override;
};

} // namespace kivora

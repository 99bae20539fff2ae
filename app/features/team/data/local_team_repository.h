#pragma once

#include "core/database/connection.h"
#include "core/database/watch_stream.h"
#include "core/session/team_member.h"

#include <QString>

#include <vector>

namespace kivora {

class TeamDao;

// The local mirror of one business's team, over TeamDao. The team screens write the cloud
// first and mirror the outcome here as rows already synced; the sync pull keeps it in step.
class LocalTeamRepository {
public:
    LocalTeamRepository(const TeamDao& dao, QString businessId);

    const QString& businessId() const { return businessId_; }

    void upsert(Connection& c, const TeamMember& member, qint64 createdAtMs,
        std::optional<qint64> serverUpdatedAt = std::nullopt) const;
    void softDelete(Connection& c, const QString& id) const;
    void markSynced(Connection& c, const QString& id, qint64 serverMs) const;
    // Live members of the business, earliest invited first.
    WatchStream<std::vector<TeamMember>> watchAll() const;

private:
    const TeamDao* dao_;
    QString businessId_;
};

} // namespace kivora

#pragma once

#include "core/sync/business_collection.h"
#include "core/session/team_member.h"

namespace kivora {

// The business's staff documents in the cloud: businesses/{businessId}/staff.
class RemoteTeamRepository : public BusinessCollection {
public:
    RemoteTeamRepository(CloudDocuments cloud, QString businessId);

    void saveInto(WriteBatch& batch, const TeamMember& member) const;
    QCoro::Task<qint64> saveAndGetTimestamp(TeamMember member) const;
    QCoro::Task<std::vector<RemoteDocument>> fetchUpdatedSince(qint64 sinceMs) const;
    // Every staff document, earliest invited first.
    QCoro::Task<std::vector<RemoteDocument>> fetchAll() const;
};

} // namespace kivora

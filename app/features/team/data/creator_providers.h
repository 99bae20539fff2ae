#pragma once

#include "core/state/providers.h"
#include "core/session/team_member.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kivora {

// Who created a record, as far as this device knows.
struct CreatorInfo {
    bool isSelf = false;
    std::optional<QString> name {};
    friend bool operator==(const CreatorInfo&, const CreatorInfo&) = default;
};

struct CreatorRules {
    // The name of a user document: "displayName", "name", "fullName", else first and last
    // name joined; empty when none.
    static QString profileName(const std::optional<QVariantMap>& profile);
    // The creator of `uid` among the business's members (earliest invited first), the signed-in
    // user (`ownUid`, with their profile and account names) and the tenant owner.
    static CreatorInfo creatorOf(const QString& uid, const std::vector<TeamMember>& members,
        const QString& ownUid, const QString& profileName, const QString& displayName,
        const std::optional<QString>& tenantOwnerUid);
    // "Name", "Name (You)", "You", or none: nothing is shown for a business without a team
    // or for a creator nobody knows.
    static std::optional<QString> label(bool businessHasTeam, const CreatorInfo& info);
};

// The creator of a uid, recomputed when the members, the profile or the tenant owner change.
extern const Family<QString, Provider<CreatorInfo>> creatorInfoProvider;
// The current business's member list is known and not empty.
extern const Provider<bool> businessHasTeamProvider;

// The "Issued by" label of a record's creator (its creator field as text), or none. It
// watches what it reads, so a view calling it while building rebuilds on a change.
std::optional<QString> issuedByLabel(const Ref& ref, const QString& creatorUid);

} // namespace kivora

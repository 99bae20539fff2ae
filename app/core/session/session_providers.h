#pragma once

#include "core/platform/cloud_user.h"
#include "core/session/permission_service.h"
#include "core/state/providers.h"
#include "core/session/team_member.h"

#include <QVariantMap>

#include <optional>

namespace kivora {

// How far the signed-in user's session has come, as the route guard sees it.
enum class SessionState { loading, ownerReady, memberReady, memberNotFound };

// The role profile of the signed-in user: the data of their user document, or none.
using RoleProfile = std::optional<QVariantMap>;

// The signed-in user, or none.
extern const StreamProvider<std::optional<CloudUser>> authStateProvider;
// The signed-in uid; none while signed out or while the sign-in state is not known.
extern const Provider<std::optional<QString>> currentUserIdProvider;
extern const StreamProvider<RoleProfile> userProfileStreamProvider;
// The uid owning the data the user works on: a member's owner, else the user; none when
// signed out.
extern const Provider<std::optional<QString>> tenantOwnerUidProvider;
// The signed-in member's record; none for an owner. A record that cannot be read is its
// error value.
extern const StreamProvider<std::optional<TeamMember>> currentMemberProvider;
extern const Provider<SessionState> sessionStateProvider;
extern const Provider<PermissionService> permissionServiceProvider;
// Whether the permissions can be trusted: everything they depend on has loaded.
extern const Provider<bool> permissionsLoadedProvider;

struct SessionRules {
    // Two profiles with the same signature are the same profile.
    static QString profileSignature(const RoleProfile& profile);
    static bool isTeamMember(const QVariantMap& profile);
    // ownerUid, businessId and memberId of a member profile, each one valid path segment;
    // none when any is missing, empty or invalid.
    struct MemberIds {
        QString ownerUid;
        QString businessId;
        QString memberId;
    };
    static std::optional<MemberIds> memberIds(const QVariantMap& profile);

    static SessionState sessionState(const AsyncValue<RoleProfile>& profile,
        const AsyncValue<std::optional<TeamMember>>& member);
    static PermissionService permissions(bool signedIn, const AsyncValue<RoleProfile>& profile,
        const AsyncValue<std::optional<TeamMember>>& member);
    static bool permissionsLoaded(bool signedIn, const AsyncValue<RoleProfile>& profile,
        const AsyncValue<std::optional<TeamMember>>& member);
    static std::optional<QString> tenantOwnerUid(
        const std::optional<QString>& signedInUid, const AsyncValue<RoleProfile>& profile);
};

} // namespace kivora

/*
 * Checks the rules that turn a user's profile and staff record into a session state, permissions,
 * a loaded flag and a tenant uid, and those that pick a business id out of a user document. The
 * rules are called directly over ready-made async values, without providers or a server. The
 * session table feeds each pair of profile and member through all four functions, so a row shows
 * how their answers differ for the same input. The last tests cover the business id, which must be
 * a single path segment before it becomes part of a cloud path.
 */
#include "core/data/context_firestore_repository.h"
#include "core/session/session_providers.h"
#include "core/utils/path_segment.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

using Profile = AsyncValue<RoleProfile>;
using Member = AsyncValue<std::optional<TeamMember>>;

QVariantMap memberProfile()
{
    // A complete member profile; the session test removes or spoils one field at a time to show
    // that it is needed.
    return { { "isTeamMember", true }, { "ownerUid", "owner1" }, { "businessId", "biz1" },
        { "memberId", "m1" } };
}

// Goes through fromFirestore, so the status keeps its raw text and the absent dataScope is read as
// all, the scope that cashier() expects.
TeamMember member(const QString& role, const QString& status, QVariantList custom = {})
{
    QVariantMap data { { "role", role }, { "status", status }, { "customPermissions", custom } };
    return TeamMember::fromFirestore(data, QStringLiteral("m1"));
}

struct SessionCase {
    const char* name;
    Profile profile;
    Member member;
    bool signedIn;
    SessionState state;
    bool loaded;
    PermissionService permissions;
    // No value means no tenant at all, which is expected only when signed out.
    std::optional<QString> tenant;
};

PermissionService cashier()
{
    return PermissionService::forMember(
        TeamRoles::defaultPermissionsFor(TeamRole::cashier), DataScope::all);
}

} // namespace

TEST(SessionRules, StatePermissionsAndLoadedOverProfileAndMember)
{
    QVariantMap noMemberId = memberProfile();
    noMemberId.remove("memberId");
    QVariantMap badBusiness = memberProfile();
    badBusiness["businessId"] = "../other";
    const Profile owner = Profile::data(QVariantMap { { "businessId", "biz1" } });
    const Profile asMember = Profile::data(memberProfile());
    const Member none = Member::data(std::nullopt);
    // Distinct uids show which one is chosen: the signed-in user's own for an owner, owner1 for a
    // member.
    const std::optional<QString> me = QStringLiteral("me");
    const std::optional<QString> ownerUid = QStringLiteral("owner1");
    const PermissionService nobody = PermissionService::nobody();

    // A reload keeps the value read before, so the member stays ready; an error wins over an
    // earlier value and ends in memberNotFound. A status other than active costs the rights but
    // not the state, and the match is exact: "Active " with its capital and trailing space leaves
    // even a manager with nothing.
    const SessionCase cases[] = {
        { "owner", owner, none, true, SessionState::ownerReady, true, PermissionService::owner(),
            me },
        { "cashier", asMember, Member::data(member("cashier", "active")), true,
            SessionState::memberReady, true, cashier(), ownerUid },
        { "status missing reads as active", asMember,
            Member::data(TeamMember::fromFirestore({ { "role", "cashier" } }, "m1")), true,
            SessionState::memberReady, true, cashier(), ownerUid },
        { "custom role", asMember,
            Member::data(member("custom", "active", { "createSale", "viewFinancialReports" })),
            true, SessionState::memberReady, true,
            PermissionService::forMember(
                { AppPermission::createSale, AppPermission::viewFinancialReports }, DataScope::all),
            ownerUid },
        { "suspended", asMember, Member::data(member("cashier", "suspended")), true,
            SessionState::memberReady, true, nobody, ownerUid },
        { "pending", asMember, Member::data(member("cashier", "pending")), true,
            SessionState::memberReady, true, nobody, ownerUid },
        { "unknown status", asMember, Member::data(member("manager", "Active ")), true,
            SessionState::memberReady, true, nobody, ownerUid },
        { "member record missing", asMember, none, true, SessionState::memberNotFound, true, nobody,
            ownerUid },
        { "member record loading", asMember, Member::loading(), true, SessionState::loading, false,
            nobody, ownerUid },
        { "member record reloading keeps it", asMember,
            Member::data(member("cashier", "active")).asLoading(), true, SessionState::memberReady,
            true, cashier(), ownerUid },
        { "member record unreadable", asMember,
            Member::error(std::make_exception_ptr(std::runtime_error("bad"))), true,
            SessionState::memberNotFound, true, nobody, ownerUid },
        { "member record unreadable after being read", asMember,
            Member::data(member("cashier", "active"))
                .withError(std::make_exception_ptr(std::runtime_error("bad"))),
            true, SessionState::memberNotFound, true, nobody, ownerUid },
        { "no memberId", Profile::data(noMemberId), none, true, SessionState::memberNotFound, true,
            nobody, ownerUid },
        { "business id with a slash", Profile::data(badBusiness), none, true,
            SessionState::memberNotFound, true, nobody, ownerUid },
        { "profile loading", Profile::loading(), Member::loading(), true, SessionState::loading,
            false, nobody, me },
        { "member profile reloading: tenant is briefly the user", asMember.asLoading(),
            Member::data(member("cashier", "active")), true, SessionState::memberReady, true,
            cashier(), me },
        { "profile absent, signed in", Profile::data(std::nullopt), none, true,
            SessionState::loading, false, nobody, me },
        { "signed out", Profile::data(std::nullopt), none, false, SessionState::loading, true,
            nobody, std::nullopt },
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // sessionState is not told about the sign-in, so signed out and signed in without a
        // profile both give loading. permissionsLoaded takes the flag and tells them apart: only
        // the signed-in user still has a profile to wait for.
        EXPECT_EQ(SessionRules::sessionState(c.profile, c.member), c.state);
        EXPECT_EQ(SessionRules::permissionsLoaded(c.signedIn, c.profile, c.member), c.loaded);
        EXPECT_EQ(SessionRules::permissions(c.signedIn, c.profile, c.member), c.permissions);
        EXPECT_EQ(
            SessionRules::tenantOwnerUid(c.signedIn ? me : std::nullopt, c.profile), c.tenant);
    }
}

TEST(SessionRules, PermissionServiceAnswers)
{
    const PermissionService owner = PermissionService::owner();
    for (AppPermission p : AppPermissionX::all())
        EXPECT_TRUE(owner.can(p));
    EXPECT_FALSE(owner.isPosUser());
    EXPECT_TRUE(cashier().isPosUser());
    EXPECT_TRUE(cashier().canCreateSale());
    EXPECT_FALSE(cashier().canViewFinancialReports());
    // Holding createSale is not enough for isPosUser: this set has it together with
    // viewFinancialReports and is refused.
    const PermissionService both = PermissionService::forMember(
        { AppPermission::createSale, AppPermission::viewFinancialReports }, DataScope::own);
    EXPECT_FALSE(both.isPosUser());
    EXPECT_EQ(both.dataScope(), DataScope::own);
    for (AppPermission p : AppPermissionX::all())
        EXPECT_FALSE(PermissionService::nobody().can(p));
}

TEST(SessionRules, ProfileSignature)
{
    // The signature joins six fields with bars in a fixed order: isTeamMember, ownerUid,
    // businessId, memberId, selectedBusinessId, defaultContext. An absent field is written as null
    // and an empty text as nothing, so a false flag with an empty ownerUid gives
    // false||null|null|null|null. No profile at all has its own text, distinct from that of an
    // empty one.
    const struct {
        RoleProfile profile;
        QString signature;
    } cases[] = {
        { std::nullopt, "<null>" },
        { QVariantMap {}, "null|null|null|null|null|null" },
        { QVariantMap { { "isTeamMember", true }, { "ownerUid", "o" }, { "businessId", "b" },
              { "memberId", "m" }, { "selectedBusinessId", "s" },
              { "defaultContext", "business:b" }, { "firstName", "ignored" } },
            "true|o|b|m|s|business:b" },
        { QVariantMap { { "isTeamMember", false }, { "ownerUid", "" } },
            "false||null|null|null|null" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionRules::profileSignature(c.profile), c.signature);
    // Only the six fields count.
    EXPECT_EQ(SessionRules::profileSignature(QVariantMap { { "memberId", "m" }, { "name", "a" } }),
        SessionRules::profileSignature(QVariantMap { { "memberId", "m" }, { "name", "b" } }));
}

TEST(BusinessContext, ResolvesTheBusinessOfAUserDocument)
{
    // In the first row the text is trimmed, the prefix is matched in any case and the cut is at
    // the first colon, so " Business:abc:def " gives abc:def. An unusable id after the colon falls
    // through to the later rules, but a selectedBusinessId that is present and empty stops the
    // search, and the b in businessId is not used. A wrong type or a missing document gives an
    // empty id, not an exception.
    const struct {
        const char* name;
        std::optional<QVariantMap> data;
        QString businessId;
    } cases[] = {
        { "later colons kept", QVariantMap { { "defaultContext", " Business:abc:def " } },
            "abc:def" },
        { "context without colon takes the selection",
            QVariantMap { { "defaultContext", "business" }, { "selectedBusinessId", "s" },
                { "businessId", "b" } },
            "s" },
        { "account type in any case",
            QVariantMap { { "defaultContext", "personal" }, { "defaultAccountType", "BUSINESS" },
                { "businessId", "b" } },
            "b" },
        { "empty selection hides businessId",
            QVariantMap { { "selectedBusinessId", "" }, { "businessId", "b" } }, "" },
        { "empty after the colon goes on to the next rules",
            QVariantMap { { "defaultContext", "business:" }, { "businessId", "b" } }, "b" },
        { "last rule", QVariantMap { { "businessId", " b " } }, "b" },
        { "no document", std::nullopt, "" },
        { "a slash never leaves the segment",
            QVariantMap { { "defaultContext", "business:x/customers" }, { "businessId", "b" } },
            "b" },
        { "dot-dot reads as absent", QVariantMap { { "selectedBusinessId", ".." } }, "" },
        { "not a text", QVariantMap { { "businessId", 42 } }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            ContextFirestoreRepository::resolveContextFromData(c.data).businessId, c.businessId);
    }
}

TEST(BusinessContext, OnlySingleSegmentsReachCloudPaths)
{
    // Only the exact texts . and .. are refused for their dots, so three dots pass. A slash
    // anywhere fails, as it would add a level to the path.
    const struct {
        QString id;
        bool valid;
    } cases[] = { { "abc", true }, { "a:b", true }, { "...", true }, { "", false },
        { "a/b", false }, { "/", false }, { ".", false }, { "..", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(PathSegment::isValid(c.id), c.valid);
    }
    // Default-constructed CloudDocuments are enough here, since only paths are built and no
    // document is read or written.
    const ContextFirestoreRepository repository { CloudDocuments() };
    for (const QString& bad : { QString(), QStringLiteral("b/x"), QStringLiteral("..") })
        EXPECT_THROW(
            repository.scopeCollection(QStringLiteral("customers"), { bad }), InvalidPathSegment);
    EXPECT_EQ(
        repository.scopeCollection(QStringLiteral("customers"), { QStringLiteral("b1") }).path(),
        QStringLiteral("businesses/b1/customers"));
}

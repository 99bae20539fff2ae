/*
 * Works out who created a record and turns that into the text to show, or into nothing.
 * CreatorRules holds the decisions and takes plain values, while the providers gather those values
 * from the team, the profile, the tenant owner and the signed-in user. issuedByLabel joins the
 * two: it watches whether there is a team and who the creator is, then lets label decide on the
 * wording.
 */
#include "features/team/data/creator_providers.h"

#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/services/localization_service.h"
#include "features/team/data/team_providers.h"

namespace kivora {

namespace {

// A missing key, a null and a text of blanks all come back empty, so callers need only one test.
QString textOf(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
}

} // namespace

// The first key with a non-blank value wins, so a blank displayName falls through to name. Failing
// all three, first and last name are joined; with only one of them present no stray space is
// added.
QString CreatorRules::profileName(const std::optional<QVariantMap>& profile)
{
    if (!profile)
        return {};
    for (const char* key : { "displayName", "name", "fullName" }) {
        const QString name = textOf(*profile, key);
        if (!name.isEmpty())
            return name;
    }
    QStringList parts;
    for (const char* key : { "firstName", "lastName" }) {
        const QString part = textOf(*profile, key);
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

CreatorInfo CreatorRules::creatorOf(const QString& rawUid, const std::vector<TeamMember>& members,
    const QString& ownUid, const QString& profileName, const QString& displayName,
    const std::optional<QString>& tenantOwnerUid)
{
    const QString uid = rawUid.trimmed();
    if (uid.isEmpty())
        return {};
    const bool isSelf = !ownUid.isEmpty() && ownUid == uid;
    const auto present = [](const QString& text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    // The team list is asked first and the first match ends the search, even if that member's name
    // is blank. The name is then absent, and the profile or owner name is not tried.
    for (const TeamMember& m : members) {
        const std::optional<QString>& userId = m.fields().userId;
        if (userId && !userId->isEmpty() && *userId == uid)
            return { isSelf, present(m.name().trimmed()) };
    }
    // A user not found in the team list gets the profile name, then the account's display name.
    // This comes before the owner check, so owners see their own name and not "Owner".
    if (isSelf)
        return { true, present(profileName.isEmpty() ? displayName.trimmed() : profileName) };
    if (tenantOwnerUid && !tenantOwnerUid->isEmpty() && *tenantOwnerUid == uid)
        return { false,
            LocalizationService::tr(QStringLiteral("Owner"), QStringLiteral("Mmiliki")) };
    return {};
}

// Without a team there is no label, nor for someone else whose name is unknown. For the user it
// reads "Asha (You)", or just "You" without a name.
std::optional<QString> CreatorRules::label(bool businessHasTeam, const CreatorInfo& info)
{
    if (!businessHasTeam || (!info.name && !info.isSelf))
        return std::nullopt;
    if (!info.isSelf)
        return info.name;
    const QString you = LocalizationService::tr(QStringLiteral("You"), QStringLiteral("Wewe"));
    return info.name ? *info.name + QStringLiteral(" (") + you + QLatin1Char(')') : you;
}

const Family<QString, Provider<CreatorInfo>> creatorInfoProvider(
    QStringLiteral("creatorInfoProvider"), [](const QString& uid) {
        return [uid](Ref ref) {
            const AsyncValue<std::vector<TeamMember>> members = ref.watch(teamMembersProvider);
            const AsyncValue<RoleProfile> profile = ref.watch(userProfileStreamProvider);
            const std::optional<QString> owner = ref.watch(tenantOwnerUidProvider);
            // A null auth object or no signed-in user gives an empty own uid, so no creator counts
            // as the user.
            CloudAuth* auth = ref.read(cloudAuthProvider);
            const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
            // Static so that both branches of the conditional below are lvalues and the member
            // list is passed by reference, not copied.
            static const std::vector<TeamMember> none;
            const auto* list = members.valueOrNull();
            const RoleProfile* data = profile.valueOrNull();
            return CreatorRules::creatorOf(uid, list ? *list : none, user ? user->uid : QString(),
                CreatorRules::profileName(data ? *data : std::nullopt),
                user ? user->displayName : QString(), owner);
        };
    });

const Provider<bool> businessHasTeamProvider(
    QStringLiteral("businessHasTeamProvider"), [](Ref ref) {
        const AsyncValue<std::vector<TeamMember>> members = ref.watch(teamMembersProvider);
        // While members load the answer is false, even if an earlier list is at hand, so no label
        // shows until loading ends.
        const auto* list = members.isLoading() ? nullptr : members.valueOrNull();
        return list && !list->empty();
    });

std::optional<QString> issuedByLabel(const Ref& ref, const QString& creatorUid)
{
    const bool hasTeam = ref.watch(businessHasTeamProvider);
    // Trimmed before it becomes the family key, so the same uid with stray spaces shares one
    // provider.
    return CreatorRules::label(hasTeam, ref.watch(creatorInfoProvider(creatorUid.trimmed())));
}

} // namespace kivora

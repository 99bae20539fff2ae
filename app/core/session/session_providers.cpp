/*
 * Derives the session through a chain of providers: the sign-in state gives the uid, the uid gives
 * the user's profile, and a team member's profile gives the member record. The decisions are plain
 * functions in `SessionRules`, and the state, permission and tenant providers only feed them. The
 * profile is sent from a local cache first and then follows the live document. Without a carried
 * profile no rights are granted, and a team member also needs an active member record.
 */
#include "core/session/session_providers.h"

#include "core/platform/cloud_exception.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/role_cache_service.h"
#include "core/state/stream_adapters.h"
#include "core/utils/path_segment.h"

#include <QStringList>

namespace kivora {

namespace {

// Missing and null give the same text, so a field that goes from one to the other does not count
// as a change.
QString signatureText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// A value of another type reads as empty and is not converted, so a number never turns into an id.
QString textField(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// The profile a provider carries (also while it reloads); none when it has none.
const QVariantMap* carriedProfile(const AsyncValue<RoleProfile>& profile)
{
    // Two levels can be empty: no value yet, or a value that says there is no profile. The result
    // points at held data and is no copy, so keep the value it came from while using it.
    const RoleProfile* p = profile.valueOrNull();
    return p && *p ? &**p : nullptr;
}

// A record that could not be read (or no longer can be) grants nothing, not the rights it
// granted before.
const TeamMember* carriedMember(const AsyncValue<std::optional<TeamMember>>& member)
{
    if (member.hasError())
        return nullptr;
    const std::optional<TeamMember>* m = member.valueOrNull();
    return m && *m ? &**m : nullptr;
}

std::optional<QString> uidOf(const AsyncValue<std::optional<CloudUser>>& auth)
{
    const std::optional<CloudUser>* user = auth.valueOrNull();
    if (!user || !*user)
        return std::nullopt;
    // The uid becomes part of document paths below, so one that is not a valid path segment counts
    // as nobody signed in.
    return PathSegment::valid((*user)->uid);
}

// The pointer document that lets a member reach their business is written by the server,
// which checks that the member record names the caller; the client only asks.
QCoro::Task<> askForStaffPointer(AppFunctions functions, QString businessId, QString memberId)
{
    // Nobody awaits this task, so a failure has to end here. The parameters are taken by value
    // because the coroutine can outlast the snapshot callback that started it.
    try {
        const AppCallable callable = functions.callable(QStringLiteral("ensureStaffPointer"));
        QVariantMap data;
        data.insert(QStringLiteral("businessId"), businessId);
        data.insert(QStringLiteral("memberId"), memberId);
        // Named first: GCC 12 mishandles a temporary built inside co_await.
        QCoro::Task<QVariant> call = callable.callValue(std::move(data));
        co_await std::move(call);
    } catch (const std::exception&) {
        // Ignored: the next start asks again.
    }
}

// Entries that are not texts are dropped, and anything but a list gives an empty result.
QStringList textEntries(const QVariant& list)
{
    QStringList out;
    if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList)
        return out;
    for (const QVariant& v : list.toList()) {
        if (v.typeId() == QMetaType::QString)
            out.append(v.toString());
    }
    return out;
}

} // namespace

// Joins the six fields whose change has to reach the watchers; a profile holding only
// defaultContext "business" gives "null|null|null|null|null|business". A further profile field
// used for session decisions has to be added here, or its changes are not passed on.
QString SessionRules::profileSignature(const RoleProfile& profile)
{
    // Differs from a profile in which all six fields are missing, which gives six "null" parts.
    if (!profile)
        return QStringLiteral("<null>");
    QStringList parts;
    static const char* const keys[] = { "isTeamMember", "ownerUid", "businessId", "memberId",
        "selectedBusinessId", "defaultContext" };
    for (const char* key : keys)
        parts.append(signatureText(profile->value(QLatin1String(key))));
    return parts.join(QLatin1Char('|'));
}

bool SessionRules::isTeamMember(const QVariantMap& profile)
{
    const QVariant v = profile.value(QStringLiteral("isTeamMember"));
    // Only a stored Bool counts; the text "true" reads as false.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

std::optional<SessionRules::MemberIds> SessionRules::memberIds(const QVariantMap& profile)
{
    MemberIds ids { textField(profile, QStringLiteral("ownerUid")),
        textField(profile, QStringLiteral("businessId")),
        textField(profile, QStringLiteral("memberId")) };
    // One bad id discards all three, since the member record cannot be addressed without a
    // complete path.
    if (!PathSegment::isValid(ids.ownerUid) || !PathSegment::isValid(ids.businessId)
        || !PathSegment::isValid(ids.memberId))
        return std::nullopt;
    return ids;
}

SessionState SessionRules::sessionState(
    const AsyncValue<RoleProfile>& profile, const AsyncValue<std::optional<TeamMember>>& member)
{
    const QVariantMap* p = carriedProfile(profile);
    // No carried profile reads as loading whatever the cause: not there yet, failed or signed out.
    if (!p)
        return SessionState::loading;
    if (!isTeamMember(*p))
        return SessionState::ownerReady;
    // With unusable ids no member record can arrive, so waiting would not help.
    if (!memberIds(*p))
        return SessionState::memberNotFound;
    if (carriedMember(member))
        return SessionState::memberReady;
    // No record is carried here. A provider that is still loading may yet deliver one; otherwise
    // the member counts as not found, also after an error.
    return member.isLoading() ? SessionState::loading : SessionState::memberNotFound;
}

PermissionService SessionRules::permissions(bool signedIn, const AsyncValue<RoleProfile>& profile,
    const AsyncValue<std::optional<TeamMember>>& member)
{
    // Tested before the profile, because a reloading provider may still carry the profile of a
    // user who has signed out.
    if (!signedIn)
        return PermissionService::nobody();
    const QVariantMap* p = carriedProfile(profile);
    if (!p)
        return PermissionService::nobody();
    if (!isTeamMember(*p))
        return PermissionService::owner();
    const TeamMember* m = carriedMember(member);
    // Only an active member holds rights; suspended, pending and unknown states hold none.
    if (!m || m->status() != QLatin1String("active"))
        return PermissionService::nobody();
    return PermissionService::forMember(m->effectivePermissions(), m->dataScope());
}

// Tells whether the answer of `permissions` is settled, so that a caller can tell "no rights" from
// "not known yet".
bool SessionRules::permissionsLoaded(bool signedIn, const AsyncValue<RoleProfile>& profile,
    const AsyncValue<std::optional<TeamMember>>& member)
{
    const QVariantMap* p = carriedProfile(profile);
    // Without a profile the answer is settled only when nobody is signed in and nothing loads. For
    // a signed-in user it stays false even after the load has ended.
    if (!p)
        return !profile.isLoading() && !signedIn;
    // A carried record is enough even while it reloads. A load that ended without one is settled
    // too, with no rights.
    if (isTeamMember(*p))
        return carriedMember(member) || !member.isLoading();
    return true;
}

std::optional<QString> SessionRules::tenantOwnerUid(
    const std::optional<QString>& signedInUid, const AsyncValue<RoleProfile>& profile)
{
    if (!signedInUid)
        return std::nullopt;
    const QVariantMap* p = carriedProfile(profile);
    // A profile that is still loading is not used here even when it carries a value, so the user's
    // own uid is given until the load ends. A missing or invalid ownerUid falls back to it as
    // well.
    if (p && !profile.isLoading() && isTeamMember(*p)) {
        if (const auto owner = PathSegment::valid(textField(*p, QStringLiteral("ownerUid"))))
            return owner;
    }
    return signedInUid;
}

const StreamProvider<std::optional<CloudUser>> authStateProvider(
    QStringLiteral("authStateProvider"), [](Ref ref, StreamSink<std::optional<CloudUser>> sink) {
        CloudAuth* auth = ref.watch(cloudAuthProvider);
        followAuthState(
            ref, *auth, [sink](const std::optional<CloudUser>& user) { sink.add(user); });
    });

const Provider<std::optional<QString>> currentUserIdProvider(
    QStringLiteral("currentUserIdProvider"),
    [](Ref ref) { return uidOf(ref.watch(authStateProvider)); });

const StreamProvider<RoleProfile> userProfileStreamProvider(
    QStringLiteral("userProfileStreamProvider"),
    [](Ref ref, StreamSink<RoleProfile> sink) -> QCoro::Task<> {
        const AsyncValue<std::optional<CloudUser>> auth = ref.watch(authStateProvider);
        const RoleCacheService cache = ref.watch(roleCacheServiceProvider);
        const CloudDocuments documents = ref.watch(cloudDocumentsProvider);
        // While the sign-in state reloads it may still carry the previous user, so that counts as
        // no user.
        const std::optional<QString> uid = auth.isLoading() ? std::nullopt : uidOf(auth);
        if (!uid) {
            sink.add(std::nullopt);
            co_return;
        }
        const std::optional<QVariantMap> cached = co_await cache.load(*uid);
        // The provider may have been rebuilt or dropped during the cache read; going on would
        // follow a document for a sink that is no longer in use.
        if (!sink.isActive())
            co_return;
        if (cached)
            sink.add(cached);
        // Stays empty even after a cached profile was sent, so the first snapshot that gets this
        // far is always passed on. It is shared so that the callback can keep its state from one
        // snapshot to the next.
        auto lastSignature = std::make_shared<std::optional<QString>>();
        followDocument(
            ref, documents.doc(QStringLiteral("users/") + *uid),
            [sink, cache, uid = *uid, lastSignature](const DocumentSnapshot& snapshot) {
                // A document absent from the local cache may still exist on the server, so only
                // the server's answer counts as missing.
                if (!snapshot.exists() && snapshot.isFromCache())
                    return;
                // Saved before the signature test, so the cache also receives changes to fields
                // outside the signature.
                if (snapshot.exists())
                    cache.save(uid, snapshot.data()); // not awaited
                const RoleProfile profile
                    = snapshot.exists() ? RoleProfile(snapshot.data()) : std::nullopt;
                const QString signature = SessionRules::profileSignature(profile);
                // After a skip the watchers keep the older values of the fields outside the
                // signature.
                if (*lastSignature == signature)
                    return;
                *lastSignature = signature;
                sink.add(profile);
            },
            [sink](const CloudException& e) { sink.addError(std::make_exception_ptr(e)); });
    });

const Provider<std::optional<QString>> tenantOwnerUidProvider(
    QStringLiteral("tenantOwnerUidProvider"), [](Ref ref) {
        return SessionRules::tenantOwnerUid(
            uidOf(ref.watch(authStateProvider)), ref.watch(userProfileStreamProvider));
    });

const StreamProvider<std::optional<TeamMember>> currentMemberProvider(
    QStringLiteral("currentMemberProvider"),
    [](Ref ref, StreamSink<std::optional<TeamMember>> sink) {
        const std::optional<QString> uid = uidOf(ref.watch(authStateProvider));
        const AsyncValue<RoleProfile> profile = ref.watch(userProfileStreamProvider);
        const CloudDocuments documents = ref.watch(cloudDocumentsProvider);
        const AppFunctions functions = ref.watch(appFunctionsProvider);
        const QVariantMap* p = carriedProfile(profile);
        const auto ids
            = p && SessionRules::isTeamMember(*p) ? SessionRules::memberIds(*p) : std::nullopt;
        // An owner, a signed-out user and a member with unusable ids get a definite none here, so
        // the provider does not stay loading.
        if (!uid || !ids) {
            sink.add(std::nullopt);
            return;
        }
        // Limits the request to one for each run of this body; a rebuild starts again with false.
        auto askedForPointer = std::make_shared<bool>(false);
        const QString path
            = QStringLiteral("businesses/%1/staff/%2").arg(ids->businessId, ids->memberId);
        followDocument(
            ref, documents.doc(path),
            [sink, ids = *ids, uid = *uid, functions, askedForPointer](
                const DocumentSnapshot& snapshot) {
                if (!snapshot.exists()) {
                    // A miss in the local cache sends nothing, so whatever the provider held stays
                    // until the server answers.
                    if (!snapshot.isFromCache())
                        sink.add(std::nullopt);
                    return;
                }
                const QVariantMap& data = snapshot.data();
                const QVariant worker = data.value(QStringLiteral("workerUid"));
                // The request needs a record that names this user and holds a phone and at least
                // one text permission. The flag is set before the call, because the call is not
                // awaited and another snapshot may arrive before it ends.
                if (worker.typeId() == QMetaType::QString && worker.toString().trimmed() == uid
                    && !*askedForPointer) {
                    const QString phone
                        = data.value(QStringLiteral("phone")).typeId() == QMetaType::QString
                        ? data.value(QStringLiteral("phone")).toString().trimmed()
                        : QString();
                    if (!phone.isEmpty()
                        && !textEntries(data.value(QStringLiteral("permissions"))).isEmpty()) {
                        *askedForPointer = true;
                        askForStaffPointer(functions, ids.businessId, ids.memberId); // not awaited
                    }
                }
                // A record that cannot be parsed becomes an error of the provider and does not
                // escape into the document listener. `carriedMember` then turns that error into no
                // record, hence no rights.
                try {
                    sink.add(TeamMember::fromFirestore(data, snapshot.id()));
                } catch (...) {
                    sink.addError(std::current_exception());
                }
            },
            [sink](const CloudException& e) { sink.addError(std::make_exception_ptr(e)); });
    });

const Provider<SessionState> sessionStateProvider(
    QStringLiteral("sessionStateProvider"), [](Ref ref) {
        return SessionRules::sessionState(
            ref.watch(userProfileStreamProvider), ref.watch(currentMemberProvider));
    });

const Provider<PermissionService> permissionServiceProvider(
    QStringLiteral("permissionServiceProvider"), [](Ref ref) {
        return SessionRules::permissions(uidOf(ref.watch(authStateProvider)).has_value(),
            ref.watch(userProfileStreamProvider), ref.watch(currentMemberProvider));
    });

// Watches the same three sources as `permissionServiceProvider`, so both answers follow from the
// same inputs.
const Provider<bool> permissionsLoadedProvider(
    QStringLiteral("permissionsLoadedProvider"), [](Ref ref) {
        return SessionRules::permissionsLoaded(uidOf(ref.watch(authStateProvider)).has_value(),
            ref.watch(userProfileStreamProvider), ref.watch(currentMemberProvider));
    });

} // namespace kivora

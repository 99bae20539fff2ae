/*
 * Carries out the changes an owner makes to a team: inviting, editing and removing members, and
 * saving or deleting custom roles. Each operation first checks that a user and a business are
 * known, then writes to the cloud. Member operations go on to update the local database and log
 * audit entries only once that write has succeeded; role operations stop at the cloud. Errors of
 * the cloud writes come back as a TeamWriteResult, not as exceptions. Static helpers derive the
 * documents, the local member and the audit entries from the same input, so that these agree.
 */
#include "features/team/data/team_operations.h"

#include "core/data/context_firestore_repository.h"
#include "core/database/app_database.h"
#include "core/database/daos/team_dao.h"
#include "core/platform/cloud_field_value.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/sync/sync_providers.h"
#include "core/services/call_timer.h"
#include "core/session/session_providers.h"
#include "features/onboarding/data/repositories/onboarding_repository.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "features/team/data/local_team_repository.h"
#include "features/team/data/team_member_removal.h"

#include <QDebug>

#include <variant>

namespace kivora {

namespace {

// These keys are written by staffDocument and looked up again by applied and updateAudits, so both
// sides must use the same spelling.
const QString kStatus = QStringLiteral("status");
const QString kRole = QStringLiteral("role");
const QString kCustomPermissions = QStringLiteral("customPermissions");
const QString kCustomRoleId = QStringLiteral("customRoleId");
const QString kCustomRoleName = QStringLiteral("customRoleName");
const QString kDataScope = QStringLiteral("dataScope");

// Who the number already belongs to, as the server's look-up reports it. `self` is the member
// whose own pending entry does not count.
bool isTaken(const UserLookupResult& found, const QString& self = {})
{
    if (std::holds_alternative<ReturningUser>(found))
        return true;
    // With an empty `self`, as in invite, any pending entry blocks the number. When member "m1" is
    // edited, a pending entry of "m1" is ignored but one of "m2" still blocks.
    if (const auto* pending = std::get_if<TeamMemberPending>(&found))
        return self.isEmpty() || pending->memberId != self;
    return false;
}

TeamWriteResult failure(TeamWriteStatus status, std::exception_ptr error = {})
{
    TeamWriteResult r;
    r.status = status;
    r.error = error;
    return r;
}

// The previous and new values are left unset; callers fill them in where the action has something
// to compare.
AuditTeamEntry teamEntry(const QString& action, const QString& businessId, const QString& uid,
    const QString& performerName, const QString& memberId, const QString& memberName)
{
    AuditTeamEntry e;
    e.action = action;
    e.businessId = businessId;
    e.performedBy = uid;
    e.performedByName = performerName;
    e.targetMemberId = memberId;
    e.targetName = memberName;
    return e;
}

// The member stays empty after a removal or a role change. `refreshed` is nonzero only if
// saveCustomRole passes on such a result from propagateCustomRole.
TeamWriteResult success(std::optional<TeamMember> member = std::nullopt, int refreshed = 0)
{
    TeamWriteResult r;
    r.status = TeamWriteStatus::done;
    r.member = std::move(member);
    r.refreshed = refreshed;
    return r;
}

} // namespace

TeamOperations::TeamOperations(TeamOperationsContext context)
    : context_(std::move(context))
    , waits_(std::make_unique<QObject>())
{
    // A context may bring its own timer and clock. Missing ones are filled in here, so the
    // operations can use both without checking them.
    if (!context_.timer)
        context_.timer = CallTimer::system();
    if (!context_.now)
        context_.now = [] { return QDateTime::currentDateTimeUtc(); };
}

TeamOperations::~TeamOperations() = default;

// A saved role wins over everything else in the invite, then hand-picked permissions, which count
// only for the custom role. For any other role, permissions set on the invite are ignored and the
// role's defaults apply.
PermissionSet TeamOperations::effectivePermissions(const Invite& invite)
{
    if (invite.savedRole)
        return invite.savedRole->permissions();
    if (invite.role == TeamRole::custom)
        return invite.permissions;
    return TeamRoles::defaultPermissionsFor(invite.role);
}

DataScope TeamOperations::effectiveScope(const Invite& invite)
{
    // As with permissions, the saved role decides: ownRecordsOnly has no effect when one is
    // chosen.
    if (invite.savedRole)
        return invite.savedRole->dataScope();
    return invite.ownRecordsOnly ? DataScope::own : DataScope::all;
}

// Builds the cloud form of a new member. invitedMember builds the local form of the same invite,
// so a field added to one usually belongs in the other as well.
QVariantMap TeamOperations::staffDocument(const Invite& invite, const QString& uid)
{
    // The one list goes under both customPermissions and permissions, so the two keys start out
    // equal.
    const QStringList permissions = AppPermissionX::names(effectivePermissions(invite));
    QVariantMap doc {
        { QStringLiteral("name"), invite.name },
        { QStringLiteral("email"), QString() },
        { QStringLiteral("phone"), invite.phone },
        { kRole, TeamRoles::name(invite.savedRole ? TeamRole::custom : invite.role) },
        { kCustomPermissions, permissions },
        { QStringLiteral("permissions"), permissions },
        { kStatus, QStringLiteral("pending") },
        { QStringLiteral("invitedAt"), CloudFieldValue::serverTimestamp() },
        { QStringLiteral("invitedBy"), uid },
        { kDataScope, DataScopes::name(effectiveScope(invite)) },
    };
    // Without a saved role these keys are left out altogether instead of being written blank.
    if (invite.savedRole) {
        doc.insert(kCustomRoleId, invite.savedRole->id());
        doc.insert(kCustomRoleName, invite.savedRole->name());
    }
    if (!invite.notes.trimmed().isEmpty())
        doc.insert(QStringLiteral("notes"), invite.notes.trimmed());
    return doc;
}

// A saved role is recorded here simply as the custom role, without its id or name. The ownerUid
// written here and the memberId added later are what saveDetails searches by to find this
// invitation again, so neither can be renamed alone.
QVariantMap TeamOperations::invitationDocument(const Invite& invite, const QString& businessId,
    const QString& businessName, const QString& uid)
{
    // "memberId" is added by the batch that makes the member document.
    return {
        { QStringLiteral("businessId"), businessId },
        { QStringLiteral("businessName"), businessName },
        { QStringLiteral("fullName"), invite.name },
        { QStringLiteral("phoneNumber"), invite.phone },
        { QStringLiteral("email"), QString() },
        { kRole, TeamRoles::name(invite.savedRole ? TeamRole::custom : invite.role) },
        { QStringLiteral("invitedBy"), uid },
        { QStringLiteral("ownerUid"), uid },
        { kStatus, QStringLiteral("pending") },
        { QStringLiteral("pinCreated"), false },
        { QStringLiteral("createdAt"), CloudFieldValue::serverTimestamp() },
    };
}

TeamMember TeamOperations::invitedMember(
    const Invite& invite, const QString& memberId, const QString& uid, const QDateTime& now)
{
    TeamMember::Fields f;
    f.id = memberId;
    f.name = invite.name;
    f.phone = invite.phone;
    f.role = invite.savedRole ? TeamRole::custom : invite.role;
    f.customPermissions = effectivePermissions(invite);
    if (invite.savedRole) {
        f.customRoleId = invite.savedRole->id();
        f.customRoleName = invite.savedRole->name();
    }
    f.status = QStringLiteral("pending");
    // The document carries a server timestamp marker whose value is not known on the device, so
    // the local copy takes the caller's clock instead.
    f.invitedAt = now;
    f.invitedBy = uid;
    if (!invite.notes.trimmed().isEmpty())
        f.notes = invite.notes.trimmed();
    f.dataScope = effectiveScope(invite);
    return TeamMember(f);
}

// Replays a map of cloud field changes on a member held in memory. Only keys present in the map
// change anything, the rest keeps its old value, and the member passed in is not modified.
TeamMember TeamOperations::applied(const TeamMember& member, const QVariantMap& fields)
{
    TeamMember::Changes changes;
    if (fields.contains(kRole))
        changes.role = TeamRoles::fromString(fields.value(kRole).toString());
    if (fields.contains(kStatus))
        changes.status = fields.value(kStatus).toString();
    if (fields.contains(kDataScope))
        changes.dataScope = fields.value(kDataScope).toString() == QLatin1String("own")
            ? DataScope::own
            : DataScope::all;
    if (fields.contains(kCustomPermissions))
        changes.customPermissions
            = AppPermissionX::fromNames(fields.value(kCustomPermissions).toList());
    if (fields.contains(QStringLiteral("name")))
        changes.name = fields.value(QStringLiteral("name")).toString();
    if (fields.contains(QStringLiteral("phone")))
        changes.phone = fields.value(QStringLiteral("phone")).toString();
    // The delete marker is no text: it detaches the member from the saved role.
    const QVariant roleId = fields.value(kCustomRoleId);
    // An absent key also yields a value that is not text, so contains() is needed to tell "not
    // mentioned" from "to be deleted". Without it, a change of status alone would detach the saved
    // role.
    if (fields.contains(kCustomRoleId) && roleId.typeId() != QMetaType::QString)
        changes.clearCustomRole = true;
    else if (roleId.typeId() == QMetaType::QString)
        changes.customRoleId = roleId.toString();
    const QVariant roleName = fields.value(kCustomRoleName);
    // Once the role is being cleared, a role name in the same map is ignored, so no name is set
    // without its role.
    if (!changes.clearCustomRole && roleName.typeId() == QMetaType::QString)
        changes.customRoleName = roleName.toString();
    return member.copyWith(changes);
}

// Needs the member as it was before the change, since the previous values are read from it. One
// update gives at most two entries: one for permissions, and one for either the role or the
// status.
std::vector<AuditTeamEntry> TeamOperations::updateAudits(const TeamMember& member,
    const QVariantMap& fields, const QString& businessId, const QString& uid,
    const QString& performerName)
{
    std::vector<AuditTeamEntry> entries;
    const auto entry = [&](const QString& action) {
        return teamEntry(action, businessId, uid, performerName, member.id(), member.name());
    };
    if (fields.contains(kCustomPermissions)) {
        const QStringList before = AppPermissionX::names(member.customPermissions());
        QStringList after;
        for (const QVariant& v : fields.value(kCustomPermissions).toList()) {
            if (v.typeId() == QMetaType::QString)
                after.append(v.toString());
        }
        // The lists are compared in order, and sending the stored list again unchanged adds no
        // entry.
        if (before != after) {
            AuditTeamEntry e = entry(QStringLiteral("permissions_changed"));
            e.previousValue = QVariant(before);
            e.newValue = QVariant(after);
            entries.push_back(e);
        }
    }
    // A role in the map takes precedence over a status: role "custom" with status "suspended" logs
    // only role_changed. A missing status reads as empty text and matches neither branch, and a
    // status such as "pending" logs nothing.
    if (fields.contains(kRole)) {
        AuditTeamEntry e = entry(QStringLiteral("role_changed"));
        e.previousValue = QVariant(TeamRoles::name(member.role()));
        e.newValue = QVariant(fields.value(kRole).toString());
        entries.push_back(e);
    } else if (fields.value(kStatus).toString() == QLatin1String("suspended")) {
        entries.push_back(entry(QStringLiteral("member_suspended")));
    } else if (fields.value(kStatus).toString() == QLatin1String("active")) {
        entries.push_back(entry(QStringLiteral("member_activated")));
    }
    return entries;
}

QString TeamOperations::performerName() const
{
    // Trimming only decides whether the name counts as blank; a name that is used keeps its
    // spaces.
    return context_.displayName.trimmed().isEmpty() ? QStringLiteral("Owner")
                                                    : context_.displayName;
}

// An empty result means the operation may go on. The user is checked before the business, so with
// both missing the answer is `failed`, not `noBusiness`.
std::optional<TeamWriteResult> TeamOperations::unableToStart() const
{
    if (context_.uid.isEmpty())
        return failure(TeamWriteStatus::failed);
    if (context_.businessId.isEmpty())
        return failure(TeamWriteStatus::noBusiness);
    return std::nullopt;
}

AuditTeamEntry TeamOperations::entryFor(
    const QString& action, const QString& memberId, const QString& memberName) const
{
    return teamEntry(action, context_.businessId, context_.uid, performerName(), memberId, memberName);
}

// Starts the local write without waiting for it, so the caller may return its result before the
// row is stored. The coroutine lambda takes its data as by-value parameters, not captures:
// captures live in the lambda object, which is gone at the end of the statement, while parameters
// are kept in the coroutine's own frame. The database is passed as a plain pointer and must
// outlive the write.
void TeamOperations::mirror(const TeamMember& member) const
{
    AppDatabase* db = context_.db;
    if (!db || context_.businessId.isEmpty())
        return;
    const QString businessId = context_.businessId;
    const qint64 nowMs = context_.now().toMSecsSinceEpoch();
    // The pull brings the member later when this fails: its error is only logged.
    [](AppDatabase* db, TeamMember member, QString businessId, qint64 nowMs) -> QCoro::Task<> {
        try {
            co_await db->run([db, member, businessId, nowMs](Connection& c) {
                // An existing row keeps its creation time: if it was stored at 1000 and the clock
                // now reads 5000, the upsert writes 1000 again. Only a member not yet stored gets
                // the current time.
                const auto stored = db->teamDao().getById(c, member.id());
                const qint64 created = stored ? stored->createdAt : nowMs;
                LocalTeamRepository(db->teamDao(), businessId).upsert(c, member, created);
            });
        } catch (const std::exception& e) {
            qWarning() << "team member not mirrored locally:" << e.what();
        }
    }(db, member, businessId, nowMs);
}

// Nothing is returned, so the calling operation does not learn how the logging went and its result
// does not depend on it.
void TeamOperations::audit(AuditTeamEntry entry) const
{
    AuditLogService(context_.documents).log(std::move(entry));
}

QCoro::Task<TeamWriteResult> TeamOperations::invite(Invite invite)
{
    // Keeps this object alive while the coroutine is suspended, even if the provider drops it
    // meanwhile. It requires the object to be owned by a shared_ptr, as the provider does;
    // otherwise shared_from_this throws. The other operations begin the same way.
    const auto self = shared_from_this();
    if (const std::optional<TeamWriteResult> refused = unableToStart())
        co_return *refused;
    const ContextFirestoreRepository repo(context_.documents);
    const ResolvedFinanceContext business { context_.businessId };
    try {
        // The look-up comes before any write, so a taken number or a look-up that runs out of time
        // ends the invite with nothing created.
        const std::optional<UserLookupResult> found = co_await withinLimit(
            context_.onboarding->lookupByPhone(invite.phone), callLimit, *context_.timer, waits_.get());
        if (!found)
            co_return failure(TeamWriteStatus::timedOut);
        if (isTaken(*found))
            co_return failure(TeamWriteStatus::phoneTaken);
        // A name that does not arrive in time is no reason to stop: the invitation is then written
        // with an empty business name. An exception, in contrast, still ends in the catch below.
        const QString businessName
            = (co_await withinLimit(repo.getBusinessName(business), callLimit, *context_.timer,
                   waits_.get()))
                  .value_or(QString());
        const std::optional<DocumentReference> created = co_await withinLimit(
            repo.inviteTeamMember(business, staffDocument(invite, context_.uid),
                invitationDocument(invite, context_.businessId, businessName, context_.uid)),
            callLimit, *context_.timer, waits_.get());
        // Without the new document's reference there is no member id, so nothing can be mirrored
        // or audited.
        if (!created)
            co_return failure(TeamWriteStatus::timedOut);
        // The local member takes the id of the cloud document just created, so that the mirrored
        // row and the document stand for the same member.
        const TeamMember member = invitedMember(invite, created->id(), context_.uid, context_.now());
        mirror(member);
        AuditTeamEntry entry = entryFor(QStringLiteral("member_invited"), member.id(), member.name());
        entry.newValue = QVariant(TeamRoles::name(member.role()));
        audit(entry);
        co_return success(member);
    } catch (...) {
        co_return failure(TeamWriteStatus::failed, std::current_exception());
    }
}

QCoro::Task<TeamWriteResult> TeamOperations::updateMember(TeamMember member, QVariantMap fields)
{
    const auto self = shared_from_this();
    if (const std::optional<TeamWriteResult> refused = unableToStart())
        co_return *refused;
    try {
        // This comes first and alone in the try block: if it throws, neither the audit log nor the
        // local row is touched.
        co_await ContextFirestoreRepository(context_.documents)
            .updateTeamMember({ context_.businessId }, fields, member.id(), member.userId());
    } catch (...) {
        co_return failure(TeamWriteStatus::failed, std::current_exception());
    }
    // The entries are built from `member`, which still holds the old values, and not from the
    // updated copy made below.
    for (AuditTeamEntry& e : updateAudits(member, fields, context_.businessId, context_.uid, performerName()))
        audit(std::move(e));
    const TeamMember updated = applied(member, fields);
    mirror(updated);
    co_return success(updated);
}

QCoro::Task<TeamWriteResult> TeamOperations::saveDetails(
    TeamMember member, QString name, QString phone)
{
    const auto self = shared_from_this();
    if (const std::optional<TeamWriteResult> refused = unableToStart())
        co_return *refused;
    const ContextFirestoreRepository repo(context_.documents);
    try {
        // The look-up is skipped when the number is unchanged, so correcting only a name needs no
        // check. For a new number the member's own id is passed along, so that their own pending
        // entry does not block it.
        if (phone != member.phone()) {
            const std::optional<UserLookupResult> found = co_await withinLimit(
                context_.onboarding->lookupByPhone(phone), callLimit, *context_.timer, waits_.get());
            if (!found)
                co_return failure(TeamWriteStatus::timedOut);
            if (isTaken(*found, member.id()))
                co_return failure(TeamWriteStatus::phoneTaken);
        }
        co_await repo.updateTeamMember({ context_.businessId },
            { { QStringLiteral("name"), name }, { QStringLiteral("phone"), phone } }, member.id());
    } catch (...) {
        co_return failure(TeamWriteStatus::failed, std::current_exception());
    }
    // The invitation follows the record so that the person can still sign in with it.
    try {
        // This has its own try block because the member record is already saved by now: an error
        // here is logged, and the operation still goes on to report success.
        const QuerySnapshot invites = co_await context_.documents.collection(QStringLiteral("pendingInvites"))
                                          .whereEqualTo(QStringLiteral("memberId"), member.id())
                                          .whereEqualTo(QStringLiteral("ownerUid"), context_.uid)
                                          .limit(1)
                                          .get();
        // Runs at most once because of the limit above, and not at all when no invitation matches
        // this member and the signed-in user.
        for (const DocumentSnapshot& d : invites.docs()) {
            co_await context_.documents.collection(QStringLiteral("pendingInvites"))
                .doc(d.id())
                .update({ { QStringLiteral("fullName"), name },
                    { QStringLiteral("phoneNumber"), phone } });
        }
    } catch (const std::exception& e) {
        qWarning() << "invitation not updated:" << e.what();
    }
    TeamMember::Changes changes;
    changes.name = name;
    changes.phone = phone;
    const TeamMember updated = member.copyWith(changes);
    mirror(updated);
    // The entry is filed under the new name; the old name and number survive in its previous
    // value.
    AuditTeamEntry entry = entryFor(QStringLiteral("member_details_changed"), member.id(), name);
    entry.previousValue = QVariant(QVariantMap { { QStringLiteral("name"), member.name() },
        { QStringLiteral("phone"), member.phone() } });
    entry.newValue = QVariant(
        QVariantMap { { QStringLiteral("name"), name }, { QStringLiteral("phone"), phone } });
    audit(entry);
    co_return success(updated);
}

QCoro::Task<TeamWriteResult> TeamOperations::remove(TeamMember member)
{
    const auto self = shared_from_this();
    if (const std::optional<TeamWriteResult> refused = unableToStart())
        co_return *refused;
    // The removal exists only as a server function, so without access to functions it fails at
    // once, with no exception attached to the result.
    if (!context_.functions)
        co_return failure(TeamWriteStatus::failed);
    try {
        co_await callRemoveTeamMember(*context_.functions, context_.businessId, member.id());
    } catch (...) {
        co_return failure(TeamWriteStatus::failed, std::current_exception());
    }
    // The server has already removed the member, so a local error is logged and the result remains
    // a success. Unlike mirror, this write is awaited, so the row is marked, or the error logged,
    // before the result is returned.
    if (AppDatabase* db = context_.db) {
        const QString id = member.id();
        const QString businessId = context_.businessId;
        try {
            co_await db->run([db, id, businessId](Connection& c) {
                LocalTeamRepository(db->teamDao(), businessId).softDelete(c, id);
            });
        } catch (const std::exception& e) {
            qWarning() << "removed member not marked locally:" << e.what();
        }
    }
    audit(entryFor(QStringLiteral("member_removed"), member.id(), member.name()));
    co_return success();
}

QCoro::Task<TeamWriteResult> TeamOperations::saveCustomRole(
    std::optional<CustomRole> editing, QString name, PermissionSet permissions, DataScope scope)
{
    const auto self = shared_from_this();
    if (const std::optional<TeamWriteResult> refused = unableToStart())
        co_return *refused;
    const ContextFirestoreRepository repo(context_.documents);
    const QStringList names = AppPermissionX::names(permissions);
    const QVariantMap fields { { QStringLiteral("name"), name },
        { QStringLiteral("permissions"), names }, { kDataScope, DataScopes::name(scope) } };
    try {
        // With no role to edit, a new one is added and the method ends here, leaving the refreshed
        // count at 0. Only an edited role is passed on to members.
        if (!editing) {
            co_await repo.addCustomRole({ context_.businessId }, fields, context_.uid);
            co_return success();
        }
        // The role itself is saved before its new name, permissions and scope are passed on. If
        // the second step throws, the result is `failed` although the role document has already
        // changed.
        co_await repo.updateCustomRole({ context_.businessId }, fields, editing->id());
        const int refreshed = co_await repo.propagateCustomRole(
            { context_.businessId }, editing->id(), name, names, DataScopes::name(scope));
        co_return success(std::nullopt, refreshed);
    } catch (...) {
        co_return failure(TeamWriteStatus::failed, std::current_exception());
    }
}

QCoro::Task<TeamWriteResult> TeamOperations::deleteCustomRole(QString roleId)
{
    const auto self = shared_from_this();
    if (const std::optional<TeamWriteResult> refused = unableToStart())
        co_return *refused;
    try {
        // Only the role is named in this call; no local row is written and no audit entry is
        // logged afterwards.
        co_await ContextFirestoreRepository(context_.documents).deleteCustomRole({ context_.businessId }, roleId);
    } catch (...) {
        co_return failure(TeamWriteStatus::failed, std::current_exception());
    }
    co_return success();
}

// Everything is watched, so a change of user, business or service builds a new TeamOperations. An
// operation already running keeps the old object through its `self` and finishes with the user and
// business it started with.
const Provider<std::shared_ptr<TeamOperations>> teamOperationsProvider(
    QStringLiteral("teamOperationsProvider"), [](Ref ref) {
        TeamOperationsContext context;
        context.documents = ref.watch(cloudDocumentsProvider);
        context.functions = ref.watch(appFunctionsProvider);
        context.db = ref.watch(appDatabaseProvider);
        // While the business is not known the id is empty, and unableToStart then refuses with
        // `noBusiness`.
        context.businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        const AsyncValue<std::optional<CloudUser>> user = ref.watch(authStateProvider);
        // Two checks are needed: the sign-in state may not have arrived yet, or it may have
        // arrived holding no user. Either way the uid stays empty and the operations refuse to
        // start.
        if (user.hasValue() && *user.value()) {
            context.uid = (*user.value())->uid;
            context.displayName = (*user.value())->displayName;
        }
        context.onboarding = ref.watch(onboardingRepositoryProvider);
        return std::make_shared<TeamOperations>(std::move(context));
    });

} // namespace kivora

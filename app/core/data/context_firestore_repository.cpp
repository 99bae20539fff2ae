/*
 * Reads and writes a business's staff, custom roles and expense templates in the cloud database. A
 * context resolved from the user's document names the business, and the collections are reached
 * below that business's own path. The asynchronous methods hand their arguments to free
 * coroutines, and writes that must agree with each other share one batch. A worker can have two
 * staff documents, the member record and a pointer stored under the worker's uid; role and member
 * updates keep the rights in both in step.
 */
#include "core/data/context_firestore_repository.h"

#include "core/platform/cloud_field_value.h"
#include "core/providers/client_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_markers.h"
#include "core/utils/path_segment.h"

#include <QRandomGenerator>

namespace kivora {

namespace {

const QString kBusinesses = QStringLiteral("businesses");
const QString kStaff = QStringLiteral("staff");
const QString kCustomRoles = QStringLiteral("customRoles");
const QString kUpdatedAt = QStringLiteral("updatedAt");

// A field as trimmed text; none when missing or not a text.
std::optional<QString> trimmedText(const QVariantMap& data, const QString& key)
{
    // A number or other type counts as missing, while a text of blanks comes back present but
    // empty; resolveContextFromData depends on that difference.
    const auto it = data.constFind(key);
    if (it == data.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString().trimmed();
}

// A candidate that is no single path segment counts as none.
std::optional<QString> usable(const std::optional<QString>& candidate)
{
    if (!candidate || !PathSegment::isValid(*candidate))
        return std::nullopt;
    return candidate;
}

// An id of the form the cloud database generates: 20 letters and digits.
QString generatedId()
{
    static const QString alphabet
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString id;
    id.reserve(20);
    for (int i = 0; i < 20; ++i)
        id.append(alphabet.at(int(QRandomGenerator::system()->bounded(alphabet.size()))));
    return id;
}

QString businessPath(const ResolvedFinanceContext& context)
{
    return kBusinesses + QLatin1Char('/') + PathSegment::require(context.businessId, "business id");
}

CollectionReference scoped(
    const CloudDocuments& documents, const QString& name, const ResolvedFinanceContext& context)
{
    return documents.collection(
        businessPath(context) + QLatin1Char('/') + PathSegment::require(name, "collection name"));
}

// Parameters are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first suspension. An unusable uid, a missing user document and
// a failed read all give the empty context, so a caller can't tell them apart.
QCoro::Task<ResolvedFinanceContext> resolveFor(CloudDocuments documents, QString uid)
{
    if (!PathSegment::isValid(uid))
        co_return ResolvedFinanceContext {};
    try {
        const DocumentSnapshot snapshot
            = co_await documents.doc(QStringLiteral("users/") + uid).get();
        co_return ContextFirestoreRepository::resolveContextFromData(
            snapshot.exists() ? std::optional<QVariantMap>(snapshot.data()) : std::nullopt);
    } catch (const std::exception&) {
        co_return ResolvedFinanceContext {};
    }
}

// The name is optional to callers: an unusable id, a failed read or a value that is not text gives
// an empty string instead of an exception.
QCoro::Task<QString> businessName(CloudDocuments documents, ResolvedFinanceContext context)
{
    if (!PathSegment::isValid(context.businessId))
        co_return QString();
    try {
        const DocumentSnapshot snapshot = co_await documents.doc(businessPath(context)).get();
        const QVariant name = snapshot.value(QStringLiteral("businessName"));
        co_return name.typeId() == QMetaType::QString ? name.toString() : QString();
    } catch (const std::exception&) {
        co_return QString();
    }
}

QCoro::Task<QString> addInvite(CloudDocuments documents, QVariantMap invite)
{
    const DocumentReference added
        = co_await documents.collection(QStringLiteral("pendingInvites")).add(invite);
    co_return added.id();
}

QCoro::Task<DocumentReference> addMember(CloudDocuments documents,
    ResolvedFinanceContext context, QVariantMap member, QString operationId)
{
    // The operation id doubles as the document id, so a retry with the same id aims at the same
    // member instead of making a second one.
    const DocumentReference created = scoped(documents, kStaff, context).doc(operationId);
    WriteBatch batch = documents.batch();
    batch.set(created, member);
    // The increment is applied by the server, so two devices adding at once from a count of 3 end
    // at 5; writing a count read earlier could lose one.
    batch.update(documents.doc(businessPath(context)),
        { { QStringLiteral("staffCount"), CloudFieldValue::increment(qint64(1)) } });
    SyncMarkers::addTo(batch, documents, context.businessId, operationId,
        outbox::entity::teamMember, operationId);
    // The batch lands whole or not at all, so a retry refused as already applied has not raised
    // the count again. The reference returned is then the one the first try wrote; other errors go
    // on to the caller.
    try {
        co_await batch.commit();
    } catch (const std::exception& e) {
        // Added by an earlier try whose reply was lost.
        if (!SyncMarkers::isAlreadyApplied(e))
            throw;
    }
    co_return created;
}

// There is no operation id here: each call makes new documents, so calling again after a success
// adds another member and raises the count again.
QCoro::Task<DocumentReference> inviteMember(CloudDocuments documents,
    ResolvedFinanceContext context, QVariantMap member, QVariantMap invite)
{
    // Member, count and invitation land together or not at all: a half-written invitation
    // would leave a pending member whose number is refused from then on.
    const DocumentReference created = scoped(documents, kStaff, context).newDocument();
    const DocumentReference invitation
        = documents.collection(QStringLiteral("pendingInvites")).newDocument();
    // The new reference has its id before anything is written, which lets the invitation name its
    // member within the same batch.
    invite.insert(QStringLiteral("memberId"), created.id());
    WriteBatch batch = documents.batch();
    batch.set(created, member);
    batch.update(documents.doc(businessPath(context)),
        { { QStringLiteral("staffCount"), CloudFieldValue::increment(qint64(1)) } });
    batch.set(invitation, invite);
    co_await batch.commit();
    co_return created;
}

// Changes the member record and, when the permissions or the status change and a usable worker uid
// is given, the pointer too. Fields with only a phone number touch one document; fields with a
// status touch both.
QCoro::Task<> updateMember(CloudDocuments documents, ResolvedFinanceContext context,
    QVariantMap fields, QString memberId, std::optional<QString> workerUid)
{
    const CollectionReference staff = scoped(documents, kStaff, context);
    const QString id = PathSegment::require(memberId, "member id");
    QVariantMap update = fields;
    // Replaces any time the caller put under this key with the server's.
    update.insert(kUpdatedAt, CloudFieldValue::serverTimestamp());
    WriteBatch batch = documents.batch();
    batch.update(staff.doc(id), update);
    if (workerUid && PathSegment::isValid(*workerUid)) {
        // The pointer is what the member's rights are read from: it changes with the record
        // or not at all, and a missing one is made again.
        QVariantMap pointer;
        // Only the keys being changed are copied, so a status change doesn't carry a permissions
        // value to the pointer.
        for (const QString& key : { QStringLiteral("permissions"), QStringLiteral("status") }) {
            if (fields.contains(key))
                pointer.insert(key, fields.value(key));
        }
        if (!pointer.isEmpty()) {
            // Written each time so that a pointer made anew is complete. A workerUid equal to the
            // document's own id is also how propagate recognises a pointer.
            pointer.insert(QStringLiteral("workerUid"), *workerUid);
            pointer.insert(QStringLiteral("memberId"), id);
            pointer.insert(kUpdatedAt, CloudFieldValue::serverTimestamp());
            // A set also works when the pointer is missing, where an update would fail and take
            // the whole batch with it.
            batch.set(staff.doc(*workerUid), pointer, true);
        }
    }
    co_await batch.commit();
}

QCoro::Task<DocumentReference> addTo(CollectionReference collection, QVariantMap data)
{
    const DocumentReference added = co_await collection.add(data);
    co_return added;
}

QCoro::Task<> updateDocument(DocumentReference document, QVariantMap fields)
{
    // The parameter is this coroutine's own copy, so the stamp doesn't reach the caller's map.
    fields.insert(kUpdatedAt, CloudFieldValue::serverTimestamp());
    co_await document.update(fields);
}

QCoro::Task<> removeDocument(DocumentReference document)
{
    co_await document.remove();
}

// Copies a role's name, permissions and data scope into the staff records that hold the role, and
// returns how many records were updated. Pointers are written but not counted: three members, two
// of them with a worker uid, make five writes and return 3.
QCoro::Task<int> propagate(CloudDocuments documents, ResolvedFinanceContext context, QString roleId,
    QString roleName, QStringList permissionNames, QString dataScopeName)
{
    // An empty business id means nothing to update and gives 0; any other id is checked when the
    // path is built.
    if (context.businessId.isEmpty())
        co_return 0;
    const CollectionReference staff = scoped(documents, kStaff, context);
    const QuerySnapshot members
        = co_await staff.whereEqualTo(QStringLiteral("customRoleId"), roleId).get();
    if (members.isEmpty())
        co_return 0;
    WriteBatch batch = documents.batch();
    int updated = 0;
    for (const DocumentSnapshot& member : members.docs()) {
        const std::optional<QString> workerUid
            = trimmedText(member.data(), QStringLiteral("workerUid"));
        // Without the field the text is empty and equals no document id, so a member who has no
        // worker uid yet is still updated.
        if (member.data().value(QStringLiteral("workerUid")).toString() == member.id())
            continue; // a pointer document; its member's entry updates it
        // An update needs the document to exist: a member removed between the query and the commit
        // fails the batch, and then no member changes.
        batch.update(staff.doc(member.id()),
            { { QStringLiteral("customRoleName"), roleName },
                { QStringLiteral("customPermissions"), permissionNames },
                { QStringLiteral("permissions"), permissionNames },
                { QStringLiteral("dataScope"), dataScopeName },
                { kUpdatedAt, CloudFieldValue::serverTimestamp() } });
        if (workerUid && PathSegment::isValid(*workerUid)) {
            // The pointer receives the permissions alone; the role's name and the data scope are
            // written to the member record.
            batch.set(staff.doc(*workerUid),
                { { QStringLiteral("permissions"), permissionNames },
                    { kUpdatedAt, CloudFieldValue::serverTimestamp() } },
                true);
        }
        ++updated;
    }
    co_await batch.commit();
    co_return updated;
}

} // namespace

// Picks the business in order of preference: the default context, then the account type, then
// whichever business id is stored. "business:abc" gives "abc"; plain "business" takes
// selectedBusinessId, or businessId when that field is absent. An id that is unusable, as in
// "business:a/b", falls through to the next rule instead of ending the search.
ResolvedFinanceContext ContextFirestoreRepository::resolveContextFromData(
    const std::optional<QVariantMap>& data)
{
    if (!data)
        return {};
    const std::optional<QString> context = trimmedText(*data, QStringLiteral("defaultContext"));
    const std::optional<QString> selected
        = trimmedText(*data, QStringLiteral("selectedBusinessId"));
    const std::optional<QString> business = trimmedText(*data, QStringLiteral("businessId"));
    // Present means a text field exists, even an empty one: it hides the next in its rule.
    const auto selectedElseBusiness = [&] { return selected ? selected : business; };

    // Only the comparison is lower-cased; the id is cut from the original text, because document
    // ids are case-sensitive.
    if (context && context->toLower().startsWith(QLatin1String("business"))) {
        std::optional<QString> candidate;
        const qsizetype colon = context->indexOf(QLatin1Char(':'));
        // In "business:abc" the colon is at index 8, so the id starts at 9. Once there is a colon,
        // the selected business is not consulted in this rule.
        if (colon >= 0)
            candidate = context->mid(colon + 1).trimmed();
        else
            candidate = selectedElseBusiness();
        if (const auto id = usable(candidate))
            return { *id };
    }
    const std::optional<QString> accountType
        = trimmedText(*data, QStringLiteral("defaultAccountType"));
    if (accountType && accountType->toLower() == QLatin1String("business")) {
        if (const auto id = usable(selectedElseBusiness()))
            return { *id };
    }
    // A stored business id counts even when neither the context nor the account type speaks of a
    // business.
    if (const auto id = usable(selectedElseBusiness()))
        return { *id };
    return {};
}

QCoro::Task<ResolvedFinanceContext> ContextFirestoreRepository::resolveContextForUser(
    QString uid) const
{
    // The task gets its own copy of the documents handle, so it doesn't reach back into this
    // object while it runs.
    return resolveFor(documents_, std::move(uid));
}

CollectionReference ContextFirestoreRepository::scopeCollection(
    const QString& name, const ResolvedFinanceContext& context) const
{
    return scoped(documents_, name, context);
}

QCoro::Task<QString> ContextFirestoreRepository::getBusinessName(
    ResolvedFinanceContext context) const
{
    return businessName(documents_, std::move(context));
}

QCoro::Task<QString> ContextFirestoreRepository::writePendingInvite(QVariantMap invite) const
{
    return addInvite(documents_, std::move(invite));
}

QCoro::Task<DocumentReference> ContextFirestoreRepository::addTeamMember(
    ResolvedFinanceContext context, QVariantMap member, QString operationId) const
{
    // An empty operation id gets a fresh one on each call, so only callers that pass the same id
    // again are protected from adding a member twice. A given id is checked here, before the
    // coroutine starts.
    const QString id = operationId.isEmpty() ? generatedId()
                                             : PathSegment::require(operationId, "operation id");
    return addMember(documents_, std::move(context), std::move(member), id);
}

QCoro::Task<DocumentReference> ContextFirestoreRepository::inviteTeamMember(
    ResolvedFinanceContext context, QVariantMap member, QVariantMap invite) const
{
    return inviteMember(documents_, std::move(context), std::move(member), std::move(invite));
}

QCoro::Task<> ContextFirestoreRepository::updateTeamMember(ResolvedFinanceContext context,
    QVariantMap fields, QString memberId, std::optional<QString> workerUid) const
{
    return updateMember(documents_, std::move(context), std::move(fields), std::move(memberId),
        std::move(workerUid));
}

QCoro::Task<DocumentReference> ContextFirestoreRepository::addRecurringTemplate(
    ResolvedFinanceContext context, QVariantMap templateData) const
{
    // The path is checked before the task starts, so a bad id fails the call itself.
    return addTo(
        scoped(documents_, QStringLiteral("expense_templates"), context), std::move(templateData));
}

// Sends the whole list of roles, ordered by name, for each snapshot rather than single changes.
// With an unusable business id it returns without following anything, and the sink gets neither a
// value nor an error from here.
void ContextFirestoreRepository::watchCustomRoles(
    const ResolvedFinanceContext& context, StreamSink<QList<CustomRole>> sink) const
{
    if (!PathSegment::isValid(context.businessId))
        return;
    // Ordering by a field leaves out documents that lack it, so a role stored without a name
    // doesn't appear.
    followQuery(
        sink.ref(), scoped(documents_, kCustomRoles, context).orderBy(QStringLiteral("name")),
        [sink](const QuerySnapshot& snapshot) {
            // A role that can't be read turns the snapshot into an error on the stream instead of
            // an exception leaving the callback. The list is added only after the loop, so
            // listeners don't see a partial one.
            try {
                QList<CustomRole> roles;
                roles.reserve(snapshot.size());
                for (const DocumentSnapshot& d : snapshot.docs())
                    roles.append(CustomRole::fromFirestore(d.data(), d.id()));
                sink.add(roles);
            } catch (...) {
                sink.addError(std::current_exception());
            }
        },
        [sink](const CloudException& e) { sink.addError(std::make_exception_ptr(e)); });
}

QCoro::Task<DocumentReference> ContextFirestoreRepository::addCustomRole(
    ResolvedFinanceContext context, QVariantMap role, QString creatorUid) const
{
    // These inserts replace the caller's values under the same keys, so the creator and both times
    // are set here.
    role.insert(QStringLiteral("createdBy"), creatorUid);
    role.insert(QStringLiteral("createdAt"), CloudFieldValue::serverTimestamp());
    role.insert(kUpdatedAt, CloudFieldValue::serverTimestamp());
    return addTo(scoped(documents_, kCustomRoles, context), std::move(role));
}

QCoro::Task<> ContextFirestoreRepository::updateCustomRole(
    ResolvedFinanceContext context, QVariantMap fields, QString roleId) const
{
    // Changes the role document alone. Staff records hold copies of the name and permissions,
    // which propagateCustomRole brings up to date.
    return updateDocument(
        scoped(documents_, kCustomRoles, context).doc(PathSegment::require(roleId, "role id")),
        std::move(fields));
}

QCoro::Task<> ContextFirestoreRepository::deleteCustomRole(
    ResolvedFinanceContext context, QString roleId) const
{
    // Removes the role document only; staff records keep its id and the permissions copied from
    // it.
    return removeDocument(
        scoped(documents_, kCustomRoles, context).doc(PathSegment::require(roleId, "role id")));
}

QCoro::Task<int> ContextFirestoreRepository::propagateCustomRole(ResolvedFinanceContext context,
    QString roleId, QString roleName, QStringList permissionNames, QString dataScopeName) const
{
    return propagate(documents_, std::move(context), std::move(roleId), std::move(roleName),
        std::move(permissionNames), std::move(dataScopeName));
}

const Provider<std::shared_ptr<const ContextFirestoreRepository>>
    contextFirestoreRepositoryProvider(
        QStringLiteral("contextFirestoreRepositoryProvider"), [](Ref ref) {
            return std::make_shared<const ContextFirestoreRepository>(
                ref.watch(cloudDocumentsProvider));
        });

} // namespace kivora

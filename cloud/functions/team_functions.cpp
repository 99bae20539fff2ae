/*
 * Removes a member from a business on its owner's request. The handler reads the business, the
 * member record, the worker's pointer, the invitations and the worker's profile, and gathers the
 * resulting deletes and updates in one list. Nothing is written until the single commit at the
 * end, so an error thrown on the way leaves the data as it was.
 */
#include "team_functions.h"

#include "cloud_admin.h"
#include "firestore_value.h"
#include "function_registry.h"
#include "resource_path.h"

#include <QJsonArray>

#include <algorithm>

namespace kivora::cloud {

namespace {

// Checked before use because the id becomes part of a document path; anything but a string that
// passes isValidSegment is refused.
QString idArgument(const QJsonValue& data, const char* key)
{
    const QJsonValue v = data.toObject().value(QLatin1String(key));
    if (!v.isString() || !isValidSegment(v.toString())) {
        throw CallableError(QStringLiteral("invalid-argument"),
            QStringLiteral("%1 must be a document id.").arg(QLatin1String(key)));
    }
    return v.toString();
}

// Takes the optional a document read returns, so a missing document, a missing field and a field
// of another type all give nullopt. Compared with a plain string, nullopt is unequal, and checks
// on it fail closed.
std::optional<QString> textField(const std::optional<QJsonObject>& fields, const QString& key)
{
    if (!fields)
        return std::nullopt;
    const QJsonObject v = fields->value(key).toObject();
    if (!v.contains(QStringLiteral("stringValue")))
        return std::nullopt;
    return value::toString(v);
}

// The mask limits the update to the named fields; a field in the mask but not in the given fields
// is deleted from the document. The exists condition keeps the update from creating a document
// that has gone in the meantime; the commit fails instead.
QJsonObject updateOf(const QString& name, const QJsonObject& fields, const QStringList& mask)
{
    return {
        { QStringLiteral("update"),
            QJsonObject {
                { QStringLiteral("name"), name }, { QStringLiteral("fields"), fields } } },
        { QStringLiteral("updateMask"),
            QJsonObject { { QStringLiteral("fieldPaths"), QJsonArray::fromStringList(mask) } } },
        { QStringLiteral("currentDocument"), QJsonObject { { QStringLiteral("exists"), true } } },
    };
}

QJsonValue removeTeamMember(CallContext& call)
{
    if (!call.uid)
        throw CallableError(QStringLiteral("unauthenticated"), QStringLiteral("Sign in first."));
    const QString& uid = *call.uid;
    const QString businessId = idArgument(call.data, "businessId");
    CloudAdmin& admin = call.admin;
    const QString business = QStringLiteral("businesses/") + businessId;
    // The owner first: what the member id names is nobody else's business.
    const auto businessDoc = admin.getDocument(business);
    if (!businessDoc || textField(businessDoc, QStringLiteral("ownerUid")) != uid) {
        throw CallableError(QStringLiteral("permission-denied"),
            QStringLiteral("Only the business owner can remove a team member."));
    }
    const QString memberId = idArgument(call.data, "memberId");
    const QString staff = business + QStringLiteral("/staff/");
    const auto member = admin.getDocument(staff + memberId);
    // A pointer is stored under the worker's uid and names that same uid, so staff/u7 with
    // workerUid u7 is a pointer, not a member record. Removing it alone would leave the real
    // record behind.
    if (memberId == uid || (member && textField(member, QStringLiteral("workerUid")) == memberId)) {
        throw CallableError(QStringLiteral("invalid-argument"),
            QStringLiteral("memberId must name a member record."));
    }
    // Leaving here keeps a repeated call from lowering staffCount a second time.
    if (!member)
        return QJsonObject { { QStringLiteral("removed"), false } };

    QJsonArray writes;
    writes.append(
        QJsonObject { { QStringLiteral("delete"), admin.documentName(staff + memberId) } });
    const QString workerUid
        = textField(member, QStringLiteral("workerUid")).value_or(QString()).trimmed();
    // The worker's uid must be usable in a path and differ from both other ids. Without the last
    // test, a record naming the owner would delete the owner's own staff document and clear the
    // owner's profile.
    const bool hasWorker = isValidSegment(workerUid) && workerUid != memberId && workerUid != uid;
    if (hasWorker) {
        const auto pointer = admin.getDocument(staff + workerUid);
        // A worker may have no pointer yet, so its delete is added only when the document is
        // there.
        if (pointer)
            writes.append(QJsonObject {
                { QStringLiteral("delete"), admin.documentName(staff + workerUid) } });
    }

    const QJsonObject count = businessDoc->value(QStringLiteral("staffCount")).toObject();
    // The count may be stored as an integer or a double; a missing or non-numeric one counts as 0.
    // A stored 3.0 becomes 3 and is written as 2, while 0 gives -1 and is held at 0.
    const qint64 staffCount = !count.isEmpty() && value::kind(count) == value::Kind::Number
        ? (value::isInteger(count) ? value::toInteger(count) : qint64(value::toDouble(count)))
        : 0;
    writes.append(updateOf(admin.documentName(business),
        { { QStringLiteral("staffCount"), value::integer(std::max<qint64>(0, staffCount - 1)) } },
        { QStringLiteral("staffCount") }));

    const QJsonObject invitesQuery {
        { QStringLiteral("from"),
            QJsonArray { QJsonObject {
                { QStringLiteral("collectionId"), QStringLiteral("pendingInvites") } } } },
        { QStringLiteral("where"),
            QJsonObject { { QStringLiteral("fieldFilter"),
                QJsonObject { { QStringLiteral("field"),
                                  QJsonObject { { QStringLiteral("fieldPath"),
                                      QStringLiteral("memberId") } } },
                    { QStringLiteral("op"), QStringLiteral("EQUAL") },
                    { QStringLiteral("value"), value::string(memberId) } } } } },
    };
    // The query matches on memberId alone, so invitations of another business or ones no longer
    // pending can come back; both are sorted out here before anything is revoked.
    for (const auto& [name, fields] : admin.query(QString(), invitesQuery)) {
        if (textField(fields, QStringLiteral("businessId")) == businessId
            && textField(fields, QStringLiteral("status")) == QStringLiteral("pending")) {
            writes.append(updateOf(name,
                { { QStringLiteral("status"), value::string(QStringLiteral("revoked")) } },
                { QStringLiteral("status") }));
        }
    }

    if (hasWorker) {
        const QString user = QStringLiteral("users/") + workerUid;
        const auto profile = admin.getDocument(user);
        // Only while the profile still names this membership: the person may work elsewhere.
        if (profile && textField(profile, QStringLiteral("memberId")) == memberId
            && textField(profile, QStringLiteral("businessId")) == businessId) {
            // Of these masked fields only isTeamMember is given a value below, so it becomes false
            // and the others are deleted. The selected business and its defaultContext go only
            // when the selection is this business; another choice stays.
            QStringList cleared { QStringLiteral("isTeamMember"), QStringLiteral("memberId"),
                QStringLiteral("businessId"), QStringLiteral("ownerUid"), QStringLiteral("role") };
            if (textField(profile, QStringLiteral("selectedBusinessId")) == businessId)
                cleared << QStringLiteral("selectedBusinessId") << QStringLiteral("defaultContext");
            writes.append(updateOf(admin.documentName(user),
                { { QStringLiteral("isTeamMember"), value::boolean(false) } }, cleared));
        }
    }

    // The writes stand or fall together, so a failure means the member is still in place and the
    // call can be repeated. The error text is not passed to the caller.
    QString error;
    if (!admin.commit(writes, &error))
        throw CallableError(QStringLiteral("internal"), QStringLiteral("INTERNAL"));
    return QJsonObject { { QStringLiteral("removed"), true } };
}

} // namespace

void addTeamFunctions(FunctionRegistry& registry)
{
    registry.add(QStringLiteral("removeTeamMember"), removeTeamMember);
}

} // namespace kivora::cloud

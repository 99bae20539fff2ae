/*
 * Deletes the calling account and the data tied to it, using reads, queries and batched writes on
 * CloudAdmin. The handler first has every business the caller owns deleted and committed, then
 * gathers one list of writes for the rest: a membership elsewhere, invitations, the website
 * request and the profile tree. That list is committed after the uploaded files are removed and
 * before the identity account is. The order is what makes a retry work, because each stage finds
 * its work by asking what is still there. The small helpers only build query and write JSON or
 * read a field, and touch no storage themselves.
 */
#include "account_functions.h"

#include "cloud_admin.h"
#include "firestore_value.h"
#include "function_registry.h"
#include "resource_path.h"

#include <QJsonArray>

#include <algorithm>

namespace kivora::cloud {

namespace {

// Slices of this size are separate commits, so a longer list is not applied as one atomic change.
constexpr int kMaxWrites = 500;

// Every collection a business holds below it, nested ones included (payments, notes).
const char* const kBelowBusiness[] = { "staff", "customRoles", "sales_invoices", "expenses", "customers",
    "payments", "notes", "debts", "inventory_items", "expense_categories", "expense_templates", "cash_accounts",
    "cash_transactions", "daily_reconciliations", "receivables", "invoice_payments", "credit_notes",
    "invoice_finalisations", "invoice_cancellations", "audit_logs", "sync_ops" };

// Tells a missing string from an empty one: nullopt means no document, no such field or a field of
// another type. Callers compare the result straight with an id, and nullopt equals no id.
std::optional<QString> textField(const std::optional<QJsonObject>& fields, const QString& key)
{
    if (!fields)
        return std::nullopt;
    const QJsonObject v = fields->value(key).toObject();
    if (!v.contains(QStringLiteral("stringValue")))
        return std::nullopt;
    return value::toString(v);
}

// An empty field leaves the where clause out, so the query matches every document of the
// collection. allDescendants widens the search from the parent's direct children to collections of
// that id at any depth below it.
QJsonObject equalQuery(const QString& collection, const QString& field, const QString& text, bool allDescendants = false)
{
    QJsonObject from { { QStringLiteral("collectionId"), collection } };
    if (allDescendants)
        from.insert(QStringLiteral("allDescendants"), true);
    QJsonObject q { { QStringLiteral("from"), QJsonArray { from } } };
    if (!field.isEmpty()) {
        q.insert(QStringLiteral("where"),
            QJsonObject { { QStringLiteral("fieldFilter"),
                QJsonObject { { QStringLiteral("field"), QJsonObject { { QStringLiteral("fieldPath"), field } } },
                    { QStringLiteral("op"), QStringLiteral("EQUAL") }, { QStringLiteral("value"), value::string(text) } } } });
    }
    return q;
}

QJsonObject deleteOf(const QString& name)
{
    return { { QStringLiteral("delete"), name } };
}

// Firestore deletes a field that the mask names but the update leaves out, so this write sets
// isTeamMember to false and removes the other masked fields. Fields outside the mask keep their
// values.
QJsonObject clearTeamFields(const QString& name, const std::optional<QJsonObject>& profile, const QString& businessId)
{
    QStringList cleared { QStringLiteral("isTeamMember"), QStringLiteral("memberId"), QStringLiteral("businessId"),
        QStringLiteral("ownerUid"), QStringLiteral("role") };
    // The selection is reset only when it points at the business being deleted; a member who has
    // another one selected keeps it.
    if (textField(profile, QStringLiteral("selectedBusinessId")) == businessId)
        cleared << QStringLiteral("selectedBusinessId") << QStringLiteral("defaultContext");
    // The exists condition makes the write fail rather than create a fresh users document for an
    // account that went in the meantime.
    return {
        { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"), name },
                { QStringLiteral("fields"), QJsonObject { { QStringLiteral("isTeamMember"), value::boolean(false) } } } } },
        { QStringLiteral("updateMask"), QJsonObject { { QStringLiteral("fieldPaths"), QJsonArray::fromStringList(cleared) } } },
        { QStringLiteral("currentDocument"), QJsonObject { { QStringLiteral("exists"), true } } },
    };
}

// Commits in slices the server takes; a failure stops the run (a later call finishes it).
void commitAll(CloudAdmin& admin, const QJsonArray& writes)
{
    // 1200 writes go out as 500, 500 and 200; an empty list makes no commit at all.
    for (qsizetype from = 0; from < writes.size(); from += kMaxWrites) {
        QJsonArray slice;
        for (qsizetype i = from; i < std::min<qsizetype>(writes.size(), from + kMaxWrites); ++i)
            slice.append(writes[i]);
        QString error;
        // Slices committed before the failure stay committed. The throw keeps the caller from
        // going on to its later steps, above all the removal of the identity account.
        if (!admin.commit(slice, &error))
            throw CallableError(QStringLiteral("internal"), QStringLiteral("INTERNAL"));
    }
}

// Collects every write first and commits at the end, in the order members, nested documents,
// business. The slices keep that order, so when one fails the business document is still there and
// the owner query finds it again on the next run.
void deleteBusiness(CloudAdmin& admin, const QString& businessId, const QString& ownerUid)
{
    const QString business = QStringLiteral("businesses/") + businessId;
    QJsonArray writes;
    // The members first: their users documents stop naming a business that is going.
    for (const auto& [name, fields] : admin.query(business, equalQuery(QStringLiteral("staff"), {}, {}))) {
        // A staff document without a usable workerUid has no profile to clear, and the owner's own
        // profile is left to deleteAccountData.
        const QString worker = textField(fields, QStringLiteral("workerUid")).value_or(QString());
        if (!isValidSegment(worker) || worker == ownerUid)
            continue;
        const QString user = QStringLiteral("users/") + worker;
        const auto profile = admin.getDocument(user);
        // A worker who has since moved to another business keeps that newer membership. Several
        // staff documents can name one worker; the writes built from the same profile are equal,
        // so the contains check keeps just one of them.
        if (profile && textField(profile, QStringLiteral("businessId")) == businessId
            && !writes.contains(clearTeamFields(admin.documentName(user), profile, businessId))) {
            writes.append(clearTeamFields(admin.documentName(user), profile, businessId));
        }
    }
    // Deleting a Firestore document leaves its subcollections in place, so each collection is
    // searched by its id. One that is missing from kBelowBusiness would outlive the business.
    for (const char* collection : kBelowBusiness) {
        for (const auto& entry : admin.query(business, equalQuery(QString::fromLatin1(collection), {}, {}, true)))
            writes.append(deleteOf(entry.first));
    }
    // The business document last, once nothing is left below it.
    writes.append(deleteOf(admin.documentName(business)));
    commitAll(admin, writes);
}

// A membership of the caller in someone else's business, ended as the owner's removal would.
void leaveBusiness(CloudAdmin& admin, const QString& uid, const std::optional<QJsonObject>& profile, QJsonArray& writes)
{
    // This only adds to writes and commits nothing, so leaving the team goes out with the
    // account's other deletes. A missing profile or field gives an empty id here.
    const QString businessId = textField(profile, QStringLiteral("businessId")).value_or(QString());
    const QString memberId = textField(profile, QStringLiteral("memberId")).value_or(QString());
    if (!isValidSegment(businessId))
        return;
    const QString business = QStringLiteral("businesses/") + businessId;
    const auto businessDoc = admin.getDocument(business);
    // A business that is gone needs no leaving, and one the caller owns is deleteBusiness's work.
    if (!businessDoc || textField(businessDoc, QStringLiteral("ownerUid")) == uid)
        return;
    const QString staff = business + QStringLiteral("/staff/");
    bool removed = false;
    // The member record goes only when its workerUid names the caller, so a profile that points at
    // someone else's record deletes nothing of theirs. A memberId equal to the uid is left to the
    // lookup below, which would otherwise add the same delete twice.
    if (isValidSegment(memberId) && memberId != uid) {
        const auto member = admin.getDocument(staff + memberId);
        if (member && textField(member, QStringLiteral("workerUid")) == uid) {
            writes.append(deleteOf(admin.documentName(staff + memberId)));
            removed = true;
        }
    }
    if (admin.getDocument(staff + uid))
        writes.append(deleteOf(admin.documentName(staff + uid)));
    // The count follows the member record alone; removing just the document kept under the uid
    // does not lower it.
    if (removed) {
        const QJsonObject count = businessDoc->value(QStringLiteral("staffCount")).toObject();
        // A missing or non-numeric count reads as 0 and a fractional one is cut to an integer.
        // With the max below, 3 becomes 2 and 0 stays 0.
        const qint64 staffCount = !count.isEmpty() && value::kind(count) == value::Kind::Number
            ? (value::isInteger(count) ? value::toInteger(count) : qint64(value::toDouble(count)))
            : 0;
        writes.append(QJsonObject {
            { QStringLiteral("update"),
                QJsonObject { { QStringLiteral("name"), admin.documentName(business) },
                    { QStringLiteral("fields"),
                        QJsonObject { { QStringLiteral("staffCount"), value::integer(std::max<qint64>(0, staffCount - 1)) } } } } },
            { QStringLiteral("updateMask"), QJsonObject { { QStringLiteral("fieldPaths"), QJsonArray { QStringLiteral("staffCount") } } } },
        });
    }
}

QJsonValue deleteAccountData(CallContext& call)
{
    if (!call.uid)
        throw CallableError(QStringLiteral("unauthenticated"), QStringLiteral("Sign in first."));
    const QString uid = *call.uid;
    CloudAdmin& admin = call.admin;
    const QString user = QStringLiteral("users/") + uid;
    // Read once before anything is deleted, because its businessId, memberId and phone steer the
    // steps below. Without a profile the run still goes on.
    const auto profile = admin.getDocument(user);

    for (const auto& [name, fields] : admin.query(QString(), equalQuery(QStringLiteral("businesses"), QStringLiteral("ownerUid"), uid))) {
        const QString id = name.section(QLatin1Char('/'), -1);
        if (isValidSegment(id))
            deleteBusiness(admin, id, uid);
    }

    QJsonArray writes;
    leaveBusiness(admin, uid, profile, writes);
    // One invitation can match by sender, by owner and by phone, so the names are pooled and made
    // unique before they turn into deletes.
    QStringList invites;
    for (const char* field : { "invitedBy", "ownerUid" }) {
        for (const auto& entry : admin.query(QString(), equalQuery(QStringLiteral("pendingInvites"), QLatin1String(field), uid)))
            invites << entry.first;
    }
    const QString phone = textField(profile, QStringLiteral("phone")).value_or(QString()).trimmed();
    // An empty phone must not reach the query, where it would match invitations whose phoneNumber
    // is empty.
    if (!phone.isEmpty()) {
        for (const auto& entry : admin.query(QString(), equalQuery(QStringLiteral("pendingInvites"), QStringLiteral("phoneNumber"), phone)))
            invites << entry.first;
    }
    invites.removeDuplicates();
    for (const QString& name : invites)
        writes.append(deleteOf(name));
    if (admin.getDocument(QStringLiteral("websiteRequests/") + uid))
        writes.append(deleteOf(admin.documentName(QStringLiteral("websiteRequests/") + uid)));
    // Everything the account keeps below its profile (its sync markers among them).
    for (const QString& name : admin.descendants(user))
        writes.append(deleteOf(name));
    // The profile's delete is the last write in the list. If an earlier slice fails, the next run
    // can still read the phone and the membership from it.
    if (profile)
        writes.append(deleteOf(admin.documentName(user)));
    // Logos and receipt photos go before the profile that names them; a second run finds none.
    admin.deleteUploadedFiles(uid);
    commitAll(admin, writes);

    // Last: with the account still there a failed run can be called again.
    admin.deleteAccount(uid);
    return QJsonObject { { QStringLiteral("deleted"), true } };
}

} // namespace

void addAccountFunctions(FunctionRegistry& registry)
{
    registry.add(QStringLiteral("deleteAccountData"), deleteAccountData);
}

} // namespace kivora::cloud

#include "access_rules.h"

#include "firestore_value.h"
#include "phone/phone_number_utils.h"

#include <QJsonArray>

namespace kivora::cloud {

namespace {

const QString kUsers = QStringLiteral("users");
const QString kBusinesses = QStringLiteral("businesses");
const QString kStaff = QStringLiteral("staff");
const QString kOwnerUid = QStringLiteral("ownerUid");

bool isReadOnlyPublic(const QString& top)
{
    return top == QLatin1String("platform_config") || top == QLatin1String("lookups");
}

std::optional<QString> stringField(const std::optional<QJsonObject>& fields, const QString& key)
{
    if (!fields) {
        return std::nullopt;
    }
    const QJsonObject v = fields->value(key).toObject();
    if (!v.contains(QStringLiteral("stringValue"))) {
        return std::nullopt;
    }
    return value::toString(v);
}

bool sameField(
    const std::optional<QJsonObject>& a, const std::optional<QJsonObject>& b, const QString& key)
{
    const QJsonValue x = a ? a->value(key) : QJsonValue(QJsonValue::Undefined);
    const QJsonValue y = b ? b->value(key) : QJsonValue(QJsonValue::Undefined);
    return x == y;
}

// The shared product catalog is curated outside the apps: clients only read it.
bool isReadOnlyCatalog(const QString& top)
{
    return top == QLatin1String("master_categories") || top == QLatin1String("master_products");
}

const QString kSubmissions = QStringLiteral("catalog_community_submissions");

bool isActive(const std::optional<QJsonObject>& fields)
{
    return stringField(fields, QStringLiteral("status")) == QStringLiteral("active");
}

const QString kInvites = QStringLiteral("pendingInvites");
const QString kCustomRoles = QStringLiteral("customRoles");
const QString kWorkerUid = QStringLiteral("workerUid");
const QString kMemberId = QStringLiteral("memberId");
const QString kStatus = QStringLiteral("status");
const QString kCreatedBy = QStringLiteral("createdBy");

bool hasStatus(const std::optional<QJsonObject>& fields, const char* status)
{
    return stringField(fields, kStatus) == QLatin1String(status);
}

// Whether the keys that differ between the two states are all among `allowed`.
bool changesOnly(const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after,
    const QStringList& allowed)
{
    QStringList keys = before ? before->keys() : QStringList();
    if (after)
        keys += after->keys();
    for (const QString& key : keys) {
        if (!allowed.contains(key) && !sameField(before, after, key))
            return false;
    }
    return true;
}

bool trueField(const std::optional<QJsonObject>& fields, const QString& key)
{
    return fields && fields->value(key).toObject().value(QStringLiteral("booleanValue")).toBool();
}

QStringList textList(const std::optional<QJsonObject>& fields, const QString& key)
{
    QStringList out;
    if (!fields)
        return out;
    const QJsonArray values = fields->value(key)
                                  .toObject()
                                  .value(QStringLiteral("arrayValue"))
                                  .toObject()
                                  .value(QStringLiteral("values"))
                                  .toArray();
    for (const QJsonValue& v : values) {
        if (v.toObject().contains(QStringLiteral("stringValue")))
            out.append(value::toString(v.toObject()));
    }
    return out;
}

// The records a member limited to their own work reads only where they are the creator.
bool isScopedCollection(const QString& name)
{
    return name == QLatin1String("expenses") || name == QLatin1String("sales_invoices");
}

} // namespace

QString AccessRules::phoneHolderEmail(const QString& phone)
{
    return PhoneNumberUtils::authEmail(phone);
}

bool AccessRules::isPhoneHolder(
    const Caller& caller, const std::optional<QJsonObject>& fields, const QString& phoneKey) const
{
    const auto phone = stringField(fields, phoneKey);
    return caller.uid && phone && !phone->trimmed().isEmpty() && !caller.email.isEmpty()
        && caller.email.compare(phoneHolderEmail(*phone), Qt::CaseInsensitive) == 0;
}

bool AccessRules::isOwnScoped(
    const QString& uid, const ResourcePath& root, const QString& businessId) const
{
    if (isOwner(uid, root, businessId))
        return false;
    const ResourcePath staff = root.child(kBusinesses).child(businessId).child(kStaff);
    const auto memberId = stringField(before_(staff.child(uid).name()), kMemberId);
    if (!memberId || !isValidSegment(*memberId) || *memberId == uid)
        return true; // no record to read a scope from: the narrower one
    const auto member = before_(staff.child(*memberId).name());
    if (!member)
        return true;
    const QJsonValue scope = member->value(QStringLiteral("dataScope"));
    if (scope.isUndefined())
        return false;
    const auto text = stringField(member, QStringLiteral("dataScope"));
    return !text || (!text->isEmpty() && *text != QLatin1String("all"));
}

std::optional<QString> AccessRules::requiredCreator(
    const Caller& caller, const ResourcePath& collection) const
{
    const QStringList& s = collection.segments;
    if (!caller.uid || s.size() != 3 || s[0] != kBusinesses || !isScopedCollection(s[2]))
        return std::nullopt;
    const ResourcePath root { collection.project, {} };
    if (!canUseBusiness(*caller.uid, root, s[1]) || !isOwnScoped(*caller.uid, root, s[1]))
        return std::nullopt;
    return *caller.uid;
}

bool AccessRules::canReadInvite(const Caller& caller, const ResourcePath& root,
    const std::optional<QJsonObject>& invite) const
{
    if (!invite || !caller.uid)
        return false;
    if (isPhoneHolder(caller, invite, QStringLiteral("phoneNumber")))
        return true;
    const auto business = stringField(invite, QStringLiteral("businessId"));
    return stringField(invite, kOwnerUid) == *caller.uid && business && isValidSegment(*business)
        && isOwner(*caller.uid, root, *business);
}

bool AccessRules::canWriteInvite(const Caller& caller, const ResourcePath& root,
    const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after) const
{
    const QString& uid = *caller.uid;
    const auto ownedBy = [&](const std::optional<QJsonObject>& invite) {
        const auto business = stringField(invite, QStringLiteral("businessId"));
        return stringField(invite, kOwnerUid) == uid && business && isValidSegment(*business)
            && isOwner(uid, root, *business);
    };
    if (!after)
        return before && ownedBy(before);
    if (!before) {
        // For the pending record of the same phone that the owner has just written.
        if (!ownedBy(after) || stringField(after, QStringLiteral("invitedBy")) != uid
            || !hasStatus(after, "pending")) {
            return false;
        }
        const auto memberId = stringField(after, kMemberId);
        const auto phone = stringField(after, QStringLiteral("phoneNumber"));
        if (!memberId || !isValidSegment(*memberId) || !phone || phone->isEmpty())
            return false;
        const auto member = after_(root.child(kBusinesses)
                .child(*stringField(after, QStringLiteral("businessId")))
                .child(kStaff)
                .child(*memberId)
                .name());
        return hasStatus(member, "pending") && stringField(member, QStringLiteral("phone")) == phone;
    }
    if (ownedBy(before)) {
        return changesOnly(before, after,
                   { QStringLiteral("businessName"), QStringLiteral("fullName"),
                       QStringLiteral("phoneNumber"), QStringLiteral("email"),
                       QStringLiteral("role"), kStatus, QStringLiteral("pinCreated"),
                       QStringLiteral("updatedAt") })
            && ownedBy(after);
    }
    // The invited person's acceptance.
    return isPhoneHolder(caller, before, QStringLiteral("phoneNumber"))
        && hasStatus(before, "pending") && hasStatus(after, "accepted")
        && stringField(after, QStringLiteral("uid")) == uid
        && changesOnly(before, after,
            { kStatus, QStringLiteral("pinCreated"), QStringLiteral("acceptedAt"),
                QStringLiteral("uid") });
}

bool AccessRules::canWriteUser(const QString& uid, const ResourcePath& root,
    const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after) const
{
    const QString isTeamMember = QStringLiteral("isTeamMember");
    const QString businessKey = QStringLiteral("businessId");
    const auto memberId = stringField(after, kMemberId);
    const bool claims = trueField(after, isTeamMember) || (memberId && !memberId->isEmpty());
    if (!after || !claims
        || (sameField(before, after, isTeamMember) && sameField(before, after, kMemberId)
            && sameField(before, after, businessKey))) {
        return true;
    }
    const auto business = stringField(after, businessKey);
    if (!business || !isValidSegment(*business) || !memberId || !isValidSegment(*memberId))
        return false;
    const auto member
        = after_(root.child(kBusinesses).child(*business).child(kStaff).child(*memberId).name());
    return *memberId != uid && stringField(member, kWorkerUid) == uid;
}

bool AccessRules::canAcceptIntoStaff(const Caller& caller, const ResourcePath& root,
    const QString& businessId, const QString& id, const std::optional<QJsonObject>& before,
    const std::optional<QJsonObject>& after) const
{
    const QString& uid = *caller.uid;
    if (!after)
        return false;
    const ResourcePath staff = root.child(kBusinesses).child(businessId).child(kStaff);
    if (id != uid) {
        // The pending record of the caller's phone, activated in their name.
        return before && hasStatus(before, "pending")
            && isPhoneHolder(caller, before, QStringLiteral("phone"))
            && stringField(before, kWorkerUid).value_or(uid) == uid
            && stringField(after, kWorkerUid) == uid && hasStatus(after, "active")
            && changesOnly(before, after,
                { kStatus, kWorkerUid, QStringLiteral("acceptedAt"), QStringLiteral("updatedAt"),
                    QStringLiteral("email") });
    }
    // The caller's own pointer, created once, for their activated record and with no
    // permission that record does not hold.
    const auto memberId = stringField(after, kMemberId);
    if (before || !memberId || !isValidSegment(*memberId) || *memberId == uid
        || stringField(after, kWorkerUid) != uid || !hasStatus(after, "active")
        || !changesOnly(std::nullopt, after,
            { kWorkerUid, kMemberId, QStringLiteral("permissions"), QStringLiteral("phone"),
                kStatus, QStringLiteral("createdAt"), QStringLiteral("updatedAt") })) {
        return false;
    }
    const auto member = after_(staff.child(*memberId).name());
    if (stringField(member, kWorkerUid) != uid || !hasStatus(member, "active")
        || !isPhoneHolder(caller, member, QStringLiteral("phone"))) {
        return false;
    }
    const QStringList held = textList(member, QStringLiteral("permissions"));
    const QJsonValue granted = after->value(QStringLiteral("permissions"));
    if (granted.isUndefined())
        return true;
    if (!granted.toObject().contains(QStringLiteral("arrayValue")))
        return false;
    const QJsonArray values
        = granted.toObject().value(QStringLiteral("arrayValue")).toObject().value(QStringLiteral("values")).toArray();
    for (const QJsonValue& v : values) {
        if (!v.toObject().contains(QStringLiteral("stringValue"))
            || !held.contains(value::toString(v.toObject()))) {
            return false;
        }
    }
    return true;
}

bool AccessRules::isOwner(
    const QString& uid, const ResourcePath& root, const QString& businessId) const
{
    const QString name = root.child(kBusinesses).child(businessId).name();
    auto business = before_(name);
    if (!business) {
        // A business created in this same commit: its create rule already checked the owner.
        business = after_(name);
    }
    return stringField(business, kOwnerUid) == uid;
}

bool AccessRules::isActiveMember(
    const QString& uid, const ResourcePath& root, const QString& businessId) const
{
    // Membership comes from the state before the commit, so no commit can grant itself access.
    const ResourcePath staff = root.child(kBusinesses).child(businessId).child(kStaff);
    const auto pointer = before_(staff.child(uid).name());
    // Only a pointer that names its worker counts; members cannot write such a document.
    if (!isActive(pointer) || stringField(pointer, QStringLiteral("workerUid")) != uid) {
        return false;
    }
    const auto memberId = stringField(pointer, QStringLiteral("memberId"));
    if (memberId && isValidSegment(*memberId) && *memberId != uid) {
        const auto member = before_(staff.child(*memberId).name());
        if (member && !isActive(member)) {
            return false; // suspended or removed in the member record
        }
    }
    return true;
}

bool AccessRules::canUseBusiness(
    const QString& uid, const ResourcePath& root, const QString& businessId) const
{
    return isOwner(uid, root, businessId) || isActiveMember(uid, root, businessId);
}

bool AccessRules::canRead(const Caller& caller, const ResourcePath& document) const
{
    const QStringList& s = document.segments;
    if (s.isEmpty()) {
        return false;
    }
    if (isReadOnlyPublic(s[0])) {
        return true;
    }
    if (!caller.uid) {
        return false;
    }
    const ResourcePath root { document.project, {} };
    if (s[0] == kUsers) {
        return s.size() >= 2 && s[1] == *caller.uid;
    }
    if (s[0] == kInvites) {
        return s.size() == 2 && canReadInvite(caller, root, before_(document.name()));
    }
    if (s[0] == kBusinesses) {
        if (s.size() >= 2 && canUseBusiness(*caller.uid, root, s[1])) {
            if (s.size() >= 4 && isScopedCollection(s[2]) && isOwnScoped(*caller.uid, root, s[1])) {
                const ResourcePath record { document.project, s.mid(0, 4) };
                const auto createdBy = stringField(before_(record.name()), kCreatedBy);
                return createdBy && !createdBy->isEmpty() && *createdBy == *caller.uid;
            }
            return true;
        }
        if (s.size() != 4 || s[2] != kStaff) {
            return false;
        }
        const auto record = before_(document.name());
        // A member whose pointer is missing still reads their own record, to get it repaired;
        // an invited person reads the pending record of their phone, to set it up.
        return stringField(record, kWorkerUid) == *caller.uid
            || (hasStatus(record, "pending") && isPhoneHolder(caller, record, QStringLiteral("phone")));
    }
    return true;
}

std::optional<bool> AccessRules::canReadCollection(
    const Caller& caller, const ResourcePath& collection) const
{
    const QStringList& s = collection.segments;
    if (s.size() == 1) {
        if (isReadOnlyPublic(s[0])) {
            return true;
        }
        if (!caller.uid) {
            return false;
        }
        if (s[0] == kUsers || s[0] == kBusinesses || s[0] == kInvites) {
            return std::nullopt; // each document decides
        }
        return true;
    }
    if (caller.uid && s.size() == 3 && s[0] == kBusinesses) {
        const ResourcePath root { collection.project, {} };
        if (!canUseBusiness(*caller.uid, root, s[1])) {
            // An invited person looks up the record of their phone.
            if (s[2] == kStaff)
                return std::nullopt;
            return false;
        }
        if (isScopedCollection(s[2]) && isOwnScoped(*caller.uid, root, s[1]))
            return std::nullopt;
    }
    // Below a document the rule depends only on the path: check it with a stand-in id.
    return canRead(caller, collection.child(QStringLiteral("_")));
}

bool AccessRules::canWrite(const Caller& caller, const ResourcePath& document,
    const std::optional<QJsonObject>& before, const std::optional<QJsonObject>& after) const
{
    const QStringList& s = document.segments;
    if (s.isEmpty() || !caller.uid || isReadOnlyPublic(s[0]) || isReadOnlyCatalog(s[0])) {
        return false;
    }
    const QString& uid = *caller.uid;
    const ResourcePath root { document.project, {} };
    if (s[0] == kUsers) {
        return s.size() >= 2 && s[1] == uid
            && (s.size() != 2 || canWriteUser(uid, root, before, after));
    }
    if (s[0] == kInvites) {
        return s.size() == 2 && canWriteInvite(caller, root, before, after);
    }
    if (s[0] == kSubmissions) {
        return canWriteSubmission(uid, root, s, before, after);
    }
    if (s[0] != kBusinesses) {
        return true;
    }
    const QString& businessId = s[1];
    if (s.size() == 2) {
        if (!before) {
            // A re-created business would hand its owner what an earlier one left below it.
            if (hasBelow_ && hasBelow_(document.name())) {
                return false;
            }
            return after && stringField(after, kOwnerUid) == uid;
        }
        if (!after) {
            return stringField(before, kOwnerUid) == uid;
        }
        // The business document is the owner's alone to change.
        return sameField(before, after, kOwnerUid) && stringField(before, kOwnerUid) == uid;
    }
    const bool owner = isOwner(uid, root, businessId);
    if (!owner && s.size() >= 3 && (s[2] == kStaff || s[2] == kCustomRoles)) {
        // The team is the owner's to change; an invited person only accepts their invitation.
        if (s.size() != 4 || s[2] != kStaff
            || !canAcceptIntoStaff(caller, root, businessId, s[3], before, after)) {
            return false;
        }
    } else if (!canUseBusiness(uid, root, businessId)) {
        return false;
    }
    for (const QString& stamp : { kCreatedBy, QStringLiteral("performedBy"),
             QStringLiteral("recordedBy"), QStringLiteral("processedBy") }) {
        if (after && !sameField(before, after, stamp)) {
            // An empty stamp names nobody.
            const auto written = stringField(after, stamp);
            if (written && !written->isEmpty() && *written != uid) {
                return false;
            }
        }
    }
    return true;
}

bool AccessRules::canWriteSubmission(const QString& uid, const ResourcePath& root,
    const QStringList& segments, const std::optional<QJsonObject>& before,
    const std::optional<QJsonObject>& after) const
{
    // One document per submitted name; reviews happen outside the apps, so a client never
    // deletes one, never stamps another submitter and never sets a status but "pending".
    if (segments.size() != 2 || !after) {
        return false;
    }
    if (stringField(after, QStringLiteral("submittedByUid")) != uid) {
        return false;
    }
    const auto business = stringField(after, QStringLiteral("submittedByBusinessId"));
    if (!business || (!business->isEmpty()
            && (!isValidSegment(*business) || !canUseBusiness(uid, root, *business)))) {
        return false;
    }
    const QString status = QStringLiteral("status");
    if (!before) {
        return stringField(after, status) == QStringLiteral("pending");
    }
    return sameField(before, after, status);
}

} // namespace kivora::cloud

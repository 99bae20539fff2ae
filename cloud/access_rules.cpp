#include "access_rules.h"

#include "firestore_value.h"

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

} // namespace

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
    if (s[0] == kBusinesses) {
        if (s.size() >= 2 && canUseBusiness(*caller.uid, root, s[1])) {
            return true;
        }
        // A member whose pointer is missing still reads their own record, to get it repaired.
        return s.size() == 4 && s[2] == kStaff
            && stringField(before_(document.name()), QStringLiteral("workerUid")) == *caller.uid;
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
        if (s[0] == kUsers || s[0] == kBusinesses) {
            return std::nullopt; // each document decides
        }
        return true;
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
        return s.size() >= 2 && s[1] == uid;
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
            return after && stringField(after, kOwnerUid) == uid;
        }
        if (!after) {
            return stringField(before, kOwnerUid) == uid;
        }
        if (!sameField(before, after, kOwnerUid)) {
            return false;
        }
    }
    if (!canUseBusiness(uid, root, businessId)) {
        return false;
    }
    if (s.size() == 4 && s[2] == kStaff && !isOwner(uid, root, businessId)) {
        const QString& id = s[3];
        if (id == uid || stringField(before, QStringLiteral("workerUid")) == id
            || stringField(after, QStringLiteral("workerUid")) == id) {
            return false;
        }
    }
    for (const QString& stamp : { QStringLiteral("createdBy"), QStringLiteral("performedBy"),
             QStringLiteral("recordedBy") }) {
        if (after && !sameField(before, after, stamp)) {
            const auto written = stringField(after, stamp);
            if (written && *written != uid) {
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

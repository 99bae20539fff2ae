/*
 * Sorts a phone number into returning user, invited team member or new user by querying Firestore
 * through CloudAdmin; it writes nothing. The helpers build filters and read strings out of
 * Firestore's typed JSON, while decide runs its searches in a fixed order and returns at the first
 * that hits. The holder flag, which the caller has to establish, alone controls whether the ids
 * for joining a team enter the reply.
 */
#include "phone_lookup.h"

#include "cloud_admin.h"
#include "firestore_value.h"
#include "phone/phone_number_utils.h"

#include <QJsonArray>

#include <algorithm>

namespace kivora::cloud {

namespace {

using Found = std::pair<QString, QJsonObject>; // full name, fields

// The value goes out as a Firestore string, so a phone stored as a number does not match.
QJsonObject equals(const QString& field, const QString& text)
{
    return QJsonObject { { QStringLiteral("fieldFilter"),
        QJsonObject { { QStringLiteral("field"),
                          QJsonObject { { QStringLiteral("fieldPath"), field } } },
            { QStringLiteral("op"), QStringLiteral("EQUAL") },
            { QStringLiteral("value"), value::string(text) } } } };
}

QJsonObject both(const QJsonObject& a, const QJsonObject& b)
{
    return QJsonObject { { QStringLiteral("compositeFilter"),
        QJsonObject { { QStringLiteral("op"), QStringLiteral("AND") },
            { QStringLiteral("filters"), QJsonArray { a, b } } } } };
}

// The searches here pass an empty parent, so without group only a top-level collection is
// searched. With group, collections of that id are searched at any depth, such as the staff list
// of each business.
QJsonObject query(const QString& collection, const QJsonObject& where, int limit,
    bool group = false)
{
    QJsonObject from { { QStringLiteral("collectionId"), collection } };
    if (group)
        from.insert(QStringLiteral("allDescendants"), true);
    return QJsonObject { { QStringLiteral("from"), QJsonArray { from } },
        { QStringLiteral("where"), where }, { QStringLiteral("limit"), limit } };
}

// An absent field and one of another type both read as an empty string; has() tells whether the
// field is there at all, whatever its type.
QString text(const QJsonObject& fields, const char* key)
{
    const QJsonObject v = fields.value(QLatin1String(key)).toObject();
    return v.contains(QStringLiteral("stringValue")) ? value::toString(v) : QString();
}

bool has(const QJsonObject& fields, const char* key)
{
    return fields.contains(QLatin1String(key));
}

// The path below the database root: "businesses/b1/staff/m1".
QStringList relativeSegments(const CloudAdmin& admin, const QString& name)
{
    // An empty path gives the prefix the document names share, which is then cut off by its
    // length. Skipping empty parts drops the piece a leading slash would leave.
    const QString root = admin.documentName(QString());
    return name.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString idOf(const QString& name)
{
    return name.section(QLatin1Char('/'), -1);
}

} // namespace

// The phone is not checked here. If lookupVariants gives no forms, every search misses and the
// answer is newUser.
QJsonObject PhoneLookup::decide(const QString& phone, bool holder) const
{
    // The ids that join a team, for the phone's holder only.
    const auto joining = [holder](QJsonObject reply, const QJsonObject& ids) {
        // Both team replies pass through this one gate, so for anyone but the holder the ids are
        // dropped in a single place.
        if (holder) {
            for (auto it = ids.begin(); it != ids.end(); ++it)
                reply.insert(it.key(), it.value());
        }
        return reply;
    };
    const QStringList variants = PhoneNumberUtils::lookupVariants(phone);
    auto first = [&](const QString& collection, auto where, bool group = false)
        -> std::optional<Found> {
        // When several forms are stored, the order of the variants decides: a hit for the first
        // form ends the search before the second is queried. The filter comes as a callable
        // because it has to be built anew for each form.
        for (const QString& v : variants) {
            // A staff list also holds the pointer documents of joined members (they carry
            // memberId); only member records count.
            const auto found = admin_.query(QString(), query(collection, where(v), group ? 5 : 1, group));
            // A group query fetches up to five documents because some may be discarded here. With
            // a limit of one, a pointer document that came first would hide the member record
            // behind it.
            for (const Found& f : found) {
                if (!group || !has(f.second, "memberId"))
                    return f;
            }
        }
        return std::nullopt;
    };

    // Every form is tried against phone before any is tried against phoneNumber. With two forms
    // that makes at most four queries before the invitations are looked at.
    std::optional<Found> user;
    for (const QString& key : { QStringLiteral("phone"), QStringLiteral("phoneNumber") }) {
        user = first(QStringLiteral("users"), [&](const QString& v) { return equals(key, v); });
        if (user)
            break;
    }
    // A user document settles the answer even while an invitation waits for the same number; the
    // reply does not mention the invitation.
    if (user) {
        const QJsonObject& f = user->second;
        const QString uid = idOf(user->first);
        QJsonArray businesses;
        std::vector<QJsonObject> summaries;
        // The query returns at most 20 businesses, and the sorting below orders just those.
        for (const Found& b : admin_.query(QString(),
                 query(QStringLiteral("businesses"), equals(QStringLiteral("ownerUid"), uid), 20))) {
            // The first field that is not empty wins, so a business with only category set still
            // gets a type; with none of the three it is an empty string.
            QString type = text(b.second, "businessCategory");
            if (type.isEmpty())
                type = text(b.second, "businessType");
            if (type.isEmpty())
                type = text(b.second, "category");
            QJsonObject s { { QStringLiteral("id"), idOf(b.first) },
                { QStringLiteral("businessName"), text(b.second, "businessName") },
                { QStringLiteral("businessType"), type } };
            // The key is left out when there is no string to show, so a client can tell a missing
            // logo from an empty one.
            if (b.second.value(QStringLiteral("logoUrl")).toObject().contains(
                    QStringLiteral("stringValue")))
                s.insert(QStringLiteral("logoUrl"), text(b.second, "logoUrl").trimmed());
            summaries.push_back(s);
        }
        // Names are compared in lower case, so "apple" comes before "Banana". Names that are equal
        // that way stay in the order the query gave them.
        std::stable_sort(summaries.begin(), summaries.end(), [](const auto& a, const auto& b) {
            return a.value(QStringLiteral("businessName")).toString().toLower()
                < b.value(QStringLiteral("businessName")).toString().toLower();
        });
        for (const QJsonObject& s : summaries)
            businesses.append(s);
        // Only a stored boolean true counts; a missing field or one of another type reads as
        // false.
        const QJsonObject verified = f.value(QStringLiteral("phoneVerified")).toObject();
        return QJsonObject { { QStringLiteral("kind"), QStringLiteral("returningUser") },
            { QStringLiteral("userId"), uid }, { QStringLiteral("name"), text(f, "name") },
            { QStringLiteral("city"), text(f, "city") }, { QStringLiteral("role"), text(f, "role") },
            { QStringLiteral("phoneVerified"),
                verified.value(QStringLiteral("booleanValue")).toBool(false) },
            { QStringLiteral("businesses"), businesses } };
    }

    // Invitations in any other state are passed over, here and in the search by memberId further
    // down.
    const QJsonObject pending = equals(QStringLiteral("status"), QStringLiteral("pending"));
    if (const auto invite = first(QStringLiteral("pendingInvites"),
            [&](const QString& v) { return both(equals(QStringLiteral("phoneNumber"), v), pending); })) {
        const QJsonObject& f = invite->second;
        return joining(QJsonObject { { QStringLiteral("kind"), QStringLiteral("teamMember") },
                           { QStringLiteral("name"), text(f, "fullName") },
                           { QStringLiteral("role"), text(f, "role") },
                           { QStringLiteral("businessName"), text(f, "businessName") } },
            QJsonObject { { QStringLiteral("memberId"), text(f, "memberId") },
                { QStringLiteral("ownerUid"), text(f, "ownerUid") },
                { QStringLiteral("businessId"), text(f, "businessId") },
                { QStringLiteral("inviteId"), idOf(invite->first) } });
    }

    if (const auto staff = first(
            QStringLiteral("staff"), [&](const QString& v) { return equals(QStringLiteral("phone"), v); },
            true)) {
        const QJsonObject& f = staff->second;
        const QStringList path = relativeSegments(admin_, staff->first);
        // For businesses/b1/staff/m1 this is b1. A shorter path leaves the id empty, and no
        // business is read then.
        const QString businessId = path.size() >= 2 ? path[1] : QString();
        const QString memberId = idOf(staff->first);
        QString inviteId;
        // The search by phone has already missed, so the invitation is looked for by member id.
        // inviteId stays empty when none is pending, and the reply is still teamMember.
        const auto invites = admin_.query(QString(),
            query(QStringLiteral("pendingInvites"),
                both(equals(QStringLiteral("memberId"), memberId), pending), 1));
        if (!invites.empty())
            inviteId = idOf(invites.front().first);
        QString businessName;
        if (!businessId.isEmpty()) {
            // The name comes from the business document itself; if that is gone the reply carries
            // an empty name.
            if (const auto business = admin_.getDocument(QStringLiteral("businesses/") + businessId))
                businessName = text(*business, "businessName");
        }
        // In this branch ownerUid is filled from the member record's invitedBy field.
        return joining(QJsonObject { { QStringLiteral("kind"), QStringLiteral("teamMember") },
                           { QStringLiteral("name"), text(f, "name") },
                           { QStringLiteral("role"), text(f, "role") },
                           { QStringLiteral("businessName"), businessName } },
            QJsonObject { { QStringLiteral("memberId"), memberId },
                { QStringLiteral("ownerUid"), text(f, "invitedBy") },
                { QStringLiteral("businessId"), businessId }, { QStringLiteral("inviteId"), inviteId } });
    }
    return QJsonObject { { QStringLiteral("kind"), QStringLiteral("newUser") } };
}

} // namespace kivora::cloud

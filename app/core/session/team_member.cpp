/*
 * Turns a stored member document into a value object and back, and answers what the member may do
 * and how they are shown. Data enters through fromFirestore(), which fills a Fields and hands it
 * to the constructor; copyWith() edits a copy of those fields, so the object it is called on keeps
 * its state. The permission methods all go through effectivePermissions(), where the role decides
 * the source, and toFirestore() writes that result beside the custom set.
 */
#include "core/session/team_member.h"

#include "core/platform/cloud_timestamp.h"
#include "core/utils/cloud_value.h"
#include "core/session/team_document_values.h"

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// Text of spaces alone counts as absent, so a custom role id or name read from a document is
// either none or not blank.
std::optional<QString> trimmedOrNone(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Presence is tested first since strictText() gives back plain text, which has no way to say that
// the key was missing.
std::optional<QString> textOrNone(const QVariantMap& data, const char* key)
{
    if (!CloudValue::isPresent(data.value(QLatin1String(key))))
        return std::nullopt;
    return CloudValue::strictText(data, key);
}

// The first character as written, a surrogate pair kept whole.
QString firstLetter(const QString& word)
{
    if (word.isEmpty())
        return {};
    const qsizetype n = word[0].isHighSurrogate() && word.size() > 1 ? 2 : 1;
    return word.left(n).toUpper();
}

} // namespace

TeamMember::TeamMember(Fields fields)
    : f_(std::move(fields))
{
}

TeamMember TeamMember::fromFirestore(
    const QVariantMap& data, const QString& documentId, const std::optional<QDateTime>& readTime)
{
    using V = CloudValue;
    Fields f;
    f.id = documentId;
    f.customPermissions = TeamDocumentValues::permissions(data, "customPermissions");
    f.name = V::strictText(data, "name");
    f.email = V::strictText(data, "email");
    f.phone = V::strictText(data, "phone");
    f.invitedBy = V::strictText(data, "invitedBy");
    f.role = TeamRoles::fromString(V::strictText(data, "role", QStringLiteral("custom")));
    f.customRoleId = trimmedOrNone(V::strictText(data, "customRoleId"));
    f.customRoleName = trimmedOrNone(V::strictText(data, "customRoleName"));
    f.status = V::strictText(data, "status", QStringLiteral("active"));
    // Times are lenient: anything but a timestamp is the reading time or absent.
    const auto invited = CloudTime::fromTimeValue(data.value(QStringLiteral("invitedAt")));
    // Without a readTime, two readings of one document lacking this time can get different clock
    // values and then compare unequal; passing the same readTime keeps them equal.
    f.invitedAt = invited ? *invited : readTime.value_or(QDateTime::currentDateTime());
    f.acceptedAt = CloudTime::fromTimeValue(data.value(QStringLiteral("acceptedAt")));
    f.notes = textOrNone(data, "notes");
    f.userId = textOrNone(data, "workerUid");
    // The older reading wins when both keys are present; "userId" is the fallback, and it is the
    // key toFirestore() writes.
    if (!f.userId)
        f.userId = textOrNone(data, "userId");
    f.dataScope = DataScopes::fromStored(
        data.value(QStringLiteral("dataScope")), QStringLiteral("dataScope"));
    return TeamMember(std::move(f));
}

OrderedMap TeamMember::toFirestore() const
{
    // "permissions" is derived from the role at the time of writing, and fromFirestore() reads
    // back "customPermissions", not this list. For a cashier it holds the cashier defaults,
    // whatever the custom set contains.
    OrderedMap map {
        { u"name"_s, f_.name },
        { u"email"_s, f_.email },
        { u"phone"_s, f_.phone },
        { u"role"_s, TeamRoles::name(f_.role) },
        { u"customPermissions"_s, AppPermissionX::names(f_.customPermissions) },
        { u"permissions"_s, effectivePermissionsList() },
    };
    // An optional without text leaves its key out of the map instead of storing an empty value.
    if (f_.customRoleId && !f_.customRoleId->isEmpty())
        map.insert(QStringLiteral("customRoleId"), *f_.customRoleId);
    if (f_.customRoleName && !f_.customRoleName->isEmpty())
        map.insert(QStringLiteral("customRoleName"), *f_.customRoleName);
    map.insert(QStringLiteral("status"), f_.status);
    map.insert(QStringLiteral("invitedAt"), CloudTimestamp::fromDateTime(f_.invitedAt).toVariant());
    if (f_.acceptedAt)
        map.insert(
            QStringLiteral("acceptedAt"), CloudTimestamp::fromDateTime(*f_.acceptedAt).toVariant());
    map.insert(QStringLiteral("invitedBy"), f_.invitedBy);
    if (f_.notes && !f_.notes->isEmpty())
        map.insert(QStringLiteral("notes"), *f_.notes);
    if (f_.userId && !f_.userId->isEmpty())
        map.insert(QStringLiteral("userId"), *f_.userId);
    map.insert(QStringLiteral("dataScope"), DataScopes::name(f_.dataScope));
    return map;
}

TeamMember TeamMember::copyWith(const Changes& c) const
{
    Fields f = f_;
    if (c.name)
        f.name = *c.name;
    if (c.phone)
        f.phone = *c.phone;
    if (c.role)
        f.role = *c.role;
    if (c.customPermissions)
        f.customPermissions = *c.customPermissions;
    if (c.customRoleId)
        f.customRoleId = *c.customRoleId;
    if (c.customRoleName)
        f.customRoleName = *c.customRoleName;
    if (c.status)
        f.status = *c.status;
    if (c.dataScope)
        f.dataScope = *c.dataScope;
    // Runs last so that it overrides a custom role id or name given in the same Changes. An empty
    // optional there means no change, so clearing needs this separate flag.
    if (c.clearCustomRole) {
        f.customRoleId.reset();
        f.customRoleName.reset();
    }
    return TeamMember(std::move(f));
}

PermissionSet TeamMember::effectivePermissions() const
{
    if (f_.role == TeamRole::custom)
        return f_.customPermissions;
    // A cashier whose document carries exportData in its custom set still gets false from
    // can(exportData).
    return TeamRoles::defaultPermissionsFor(f_.role);
}

QStringList TeamMember::effectivePermissionsList() const
{
    return AppPermissionX::names(effectivePermissions());
}

bool TeamMember::can(AppPermission permission) const
{
    return effectivePermissions().contains(permission);
}

QString TeamMember::roleLabel(bool swahili) const
{
    // A custom role with a blank or absent name falls through to the generic label, "Custom" or
    // "Maalum".
    if (f_.role == TeamRole::custom && f_.customRoleName && !f_.customRoleName->trimmed().isEmpty())
        return f_.customRoleName->trimmed();
    return swahili ? TeamRoles::labelSw(f_.role) : TeamRoles::labelEn(f_.role);
}

QString TeamMember::initials() const
{
    // simplified() trims and collapses runs of whitespace, so "  asha  juma ali" gives three words
    // and the result "AJ"; the third word is ignored.
    const QStringList words = f_.name.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() >= 2)
        return firstLetter(words[0]) + firstLetter(words[1]);
    return firstLetter(words[0]);
}

} // namespace kivora

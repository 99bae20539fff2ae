/*
 * Converts a team member to the column values of its local row and back. Enums and permission sets
 * are stored as text, dates as milliseconds, and missing optional texts as empty strings, so both
 * directions must agree on these forms. Rows leave toCompanion already marked as synced and not
 * deleted.
 */
#include "features/team/data/team_member_mapper.h"

#include "core/sync/outbox_write_scope.h"
#include "core/utils/ordered_json.h"

#include <QDateTime>

namespace kivora {

TeamMembersTableCompanion TeamMemberMapper::toCompanion(const TeamMember& member,
    const QString& businessId, qint64 createdAtMs, std::optional<qint64> serverUpdatedAtMs,
    std::optional<qint64> writeTimeMs)
{
    const TeamMember::Fields& f = member.fields();
    TeamMembersTableCompanion c;
    // A member without an id gets a fresh one on each call, so converting it twice gives two
    // different row ids.
    c.id = f.id.isEmpty() ? newUuid() : f.id;
    c.businessId = businessId;
    c.name = f.name;
    c.email = f.email;
    c.phone = f.phone;
    c.role = TeamRoles::name(f.role);
    c.customPermissions = QString::fromUtf8(
        OrderedJson::write(QVariant(AppPermissionX::names(f.customPermissions))));
    c.customRoleId = f.customRoleId.value_or(QString());
    c.customRoleName = f.customRoleName.value_or(QString());
    c.status = f.status;
    // An invalid invitation date falls back to the creation time, because the column holds a plain
    // number and the team list is sorted by it.
    c.invitedAt = f.invitedAt.isValid() ? f.invitedAt.toMSecsSinceEpoch() : createdAtMs;
    c.acceptedAt = f.acceptedAt && f.acceptedAt->isValid()
        ? std::optional<qint64>(f.acceptedAt->toMSecsSinceEpoch())
        : std::nullopt;
    c.invitedBy = f.invitedBy;
    c.notes = f.notes.value_or(QString());
    c.userId = f.userId.value_or(QString());
    c.dataScope = DataScopes::name(f.dataScope);
    c.createdAt = createdAtMs;
    c.updatedAt = writeTimeMs.value_or(QDateTime::currentMSecsSinceEpoch());
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = QStringLiteral("synced");
    c.isDeleted = qint64(0);
    return c;
}

// Entries that are not text are skipped one by one, so ["a", 5, "b"] passes on "a" and "b".
// Anything but a list gives an empty set.
PermissionSet TeamMemberMapper::decodePermissions(const QString& json)
{
    const QVariant parsed = OrderedJson::parse(json.toUtf8());
    if (parsed.typeId() != QMetaType::QVariantList)
        return {};
    QVariantList names;
    for (const QVariant& v : parsed.toList()) {
        if (v.typeId() == QMetaType::QString)
            names.append(v);
    }
    return AppPermissionX::fromNames(names);
}

TeamMember TeamMemberMapper::fromRow(const TeamMembersTableData& row)
{
    // Undoes the value_or(QString()) of toCompanion: an empty text reads back as no value. An
    // optional that held an empty string therefore comes back unset.
    const auto present = [](const QString& text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    TeamMember::Fields f;
    f.id = row.id;
    f.name = row.name;
    f.email = row.email;
    f.phone = row.phone;
    f.role = TeamRoles::fromString(row.role);
    f.customPermissions = decodePermissions(row.customPermissions);
    f.customRoleId = present(row.customRoleId);
    f.customRoleName = present(row.customRoleName);
    f.status = row.status;
    f.invitedAt = QDateTime::fromMSecsSinceEpoch(row.invitedAt);
    if (row.acceptedAt)
        f.acceptedAt = QDateTime::fromMSecsSinceEpoch(*row.acceptedAt);
    f.invitedBy = row.invitedBy;
    f.notes = present(row.notes);
    f.userId = present(row.userId);
    f.dataScope = row.dataScope == QLatin1String("own") ? DataScope::own : DataScope::all;
    return TeamMember(f);
}

} // namespace kivora

#pragma once

#include "core/utils/ordered_json.h"
#include "core/session/app_permission.h"
#include "core/session/data_scope.h"
#include "core/session/team_role.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// One member of a business's team, from its member document in the staff collection. The
// owner is not a member.
class TeamMember {
public:
    struct Fields {
        QString id {};
        QString name {};
        QString email {};
        QString phone {};
        TeamRole role = TeamRole::custom;
        // For custom: the member's permissions. For a built-in role: what the document carries;
        // it decides nothing.
        PermissionSet customPermissions {};
        std::optional<QString> customRoleId {};
        std::optional<QString> customRoleName {};
        QString status = QStringLiteral("active"); // active, pending or suspended
        QDateTime invitedAt {};
        std::optional<QDateTime> acceptedAt {};
        QString invitedBy {};
        std::optional<QString> notes {};
        std::optional<QString> userId {};
        DataScope dataScope = DataScope::all;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    struct Changes {
        std::optional<QString> name {};
        std::optional<QString> phone {};
        std::optional<TeamRole> role {};
        std::optional<PermissionSet> customPermissions {};
        std::optional<QString> customRoleId {};
        std::optional<QString> customRoleName {};
        std::optional<QString> status {};
        std::optional<DataScope> dataScope {};
        // Leaves the copy with no custom role, whatever was given for it.
        bool clearCustomRole = false;
    };

    TeamMember() = default;
    explicit TeamMember(Fields fields);

    // Strict about kinds: a text key holding another kind, or a "customPermissions" that is
    // not a list, throws DocumentFormatError. A missing "invitedAt" reads as `readTime`
    // (the clock when not given).
    static TeamMember fromFirestore(const QVariantMap& data, const QString& documentId,
        const std::optional<QDateTime>& readTime = std::nullopt);
    // Merged into the member document; never writes "workerUid".
    OrderedMap toFirestore() const;
    TeamMember copyWith(const Changes& changes) const;

    // Custom: its own permissions; any other role: the role's defaults.
    PermissionSet effectivePermissions() const;
    QStringList effectivePermissionsList() const;
    bool can(AppPermission permission) const;

    QString roleLabel(bool swahili) const;
    // At most two upper-cased letters; "?" for a blank name.
    QString initials() const;

    const Fields& fields() const { return f_; }
    const QString& id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    const QString& email() const { return f_.email; }
    const QString& phone() const { return f_.phone; }
    TeamRole role() const { return f_.role; }
    const PermissionSet& customPermissions() const { return f_.customPermissions; }
    const std::optional<QString>& customRoleId() const { return f_.customRoleId; }
    const std::optional<QString>& customRoleName() const { return f_.customRoleName; }
    const QString& status() const { return f_.status; }
    const QDateTime& invitedAt() const { return f_.invitedAt; }
    const std::optional<QDateTime>& acceptedAt() const { return f_.acceptedAt; }
    const QString& invitedBy() const { return f_.invitedBy; }
    const std::optional<QString>& notes() const { return f_.notes; }
    const std::optional<QString>& userId() const { return f_.userId; }
    DataScope dataScope() const { return f_.dataScope; }

    friend bool operator==(const TeamMember&, const TeamMember&) = default;

private:
    Fields f_;
};

} // namespace kivora

#pragma once

#include "features/team/presentation/widgets/team_views_logic.h"

#include <QMetaType>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QPushButton;

namespace kivora {

class OnboardingField;
class OwnRecordsToggle;
class PermissionEditor;
class ProviderContainer;

// The built-in roles and the business's saved custom roles; closes with the chosen
// RoleSelection. Saved roles are created, edited and deleted from here (online only).
class RolePickerSheet : public QWidget {
    Q_OBJECT
public:
    RolePickerSheet(ProviderContainer& container, TeamRole current,
        std::optional<QString> currentCustomRoleId, QWidget* parent = nullptr);

    // Opens the picker over `context` and waits for the choice; none when dismissed.
    static QCoro::Task<std::optional<RoleSelection>> pick(QWidget* context, ProviderContainer& container,
        TeamRole current, std::optional<QString> currentCustomRoleId);

    QCoro::Task<void> confirmDelete(CustomRole role);

private:
    void renderRoles();

    ProviderContainer& container_;
    TeamRole current_;
    std::optional<QString> currentCustomRoleId_;
    QWidget* rolesBox_;
};

// Creates a custom role, or edits one and carries it to every member who holds it.
class CustomRoleEditorSheet : public QWidget {
    Q_OBJECT
public:
    CustomRoleEditorSheet(ProviderContainer& container, std::optional<CustomRole> editing,
        QWidget* parent = nullptr);
    static void open(QWidget* context, ProviderContainer& container, std::optional<CustomRole> editing);

    QCoro::Task<void> save();

private:
    void renderPermissions();

    ProviderContainer& container_;
    std::optional<CustomRole> editing_;
    PermissionSet permissions_;
    bool ownRecords_ = false;
    bool saving_ = false;
    OnboardingField* name_;
    PermissionEditor* editor_;
    OwnRecordsToggle* toggle_;
    QPushButton* saveButton_;
};

} // namespace kivora

Q_DECLARE_METATYPE(kivora::RoleSelection)

#pragma once

#include "features/team/presentation/widgets/team_views_logic.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kivora {

class MemberStatusBadge;
class OnboardingField;
class OwnRecordsToggle;
class PermissionEditor;
class PermissionSummary;
class ProviderContainer;
class RolePickerButton;
class TeamActionCard;
class TeamPhoneField;

// One member: the header, the permissions for every viewer, and for the owner the details of a
// member not yet joined, the role, suspending or activating, and removal. Every change goes to
// the cloud first; the shown member changes only with this sheet's own successful saves.
class MemberSheet : public QWidget {
    Q_OBJECT
public:
    MemberSheet(ProviderContainer& container, TeamMember member, QWidget* parent = nullptr);
    static void open(QWidget* context, ProviderContainer& container, const TeamMember& member);

    const TeamMember& member() const { return member_; }
    const PendingRole& pending() const { return pending_; }

    QCoro::Task<void> saveDetails();
    QCoro::Task<void> pickPendingRole();
    void savePendingRole();
    QCoro::Task<void> updateMember(QVariantMap fields);
    QCoro::Task<void> removeMember();

private:
    void render();
    void renderRolePanel();
    void setSaving(bool saving);

    ProviderContainer& container_;
    TeamMember member_;
    PendingRole pending_;
    bool rolePicked_ = false;
    bool saving_ = false;
    bool owner_ = false;
    bool detailsOpen_ = false;
    bool roleOpen_ = false;
    bool permissionsOpen_ = false;

    QLabel* avatar_;
    QLabel* name_;
    QLabel* roleLine_;
    QLabel* phone_;
    QLabel* email_;
    QWidget* badgeSlot_;
    TeamActionCard* detailsCard_;
    QWidget* detailsPanel_;
    OnboardingField* nameField_;
    TeamPhoneField* phoneRow_;
    OnboardingField* phoneField_;
    QPushButton* saveDetailsButton_;
    TeamActionCard* roleCard_;
    QWidget* rolePanel_;
    RolePickerButton* rolePicker_;
    PermissionEditor* roleEditor_;
    OwnRecordsToggle* roleToggle_;
    PermissionSummary* roleSummary_;
    QPushButton* saveRoleButton_;
    TeamActionCard* permissionsCard_;
    PermissionSummary* permissionsPanel_;
    TeamActionCard* suspendCard_;
    TeamActionCard* activateCard_;
    TeamActionCard* removeCard_;
};

} // namespace kivora

#pragma once

#include "features/team/presentation/widgets/team_views_logic.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;

namespace kivora {

class OnboardingField;
class TeamPhoneField;
class OwnRecordsToggle;
class PermissionEditor;
class PermissionSummary;
class ProviderContainer;

// The owner adds a person to the team: name, phone, role with its permissions and scope, and
// notes. Online only; closes itself once the member, the count and the invitation are written,
// and keeps every entry on a refusal or failure.
class InviteMemberSheet : public QWidget {
    Q_OBJECT
public:
    explicit InviteMemberSheet(ProviderContainer& container, QWidget* parent = nullptr);
    static void open(QWidget* context, ProviderContainer& container);

    const PendingRole& selection() const { return pending_; }
    bool ownRecords() const { return ownRecords_; }
    void applySelection(const RoleSelection& selection);
    QCoro::Task<void> pickRole();
    QCoro::Task<void> save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void renderRole();

    ProviderContainer& container_;
    PendingRole pending_;
    bool ownRecords_ = false;
    bool saving_ = false;
    bool tourAsked_ = false;
    OnboardingField* name_;
    TeamPhoneField* phoneRow_;
    OnboardingField* phone_;
    OnboardingField* notes_;
    QWidget* roleCard_;
    QLabel* roleIcon_;
    QLabel* roleName_;
    QLabel* roleDescription_;
    QLabel* permissionsCaption_;
    PermissionEditor* editor_;
    PermissionSummary* summary_;
    QLabel* savedNote_;
    OwnRecordsToggle* toggle_;
    QPushButton* saveButton_;
};

} // namespace kivora

#pragma once

#include "core/session/team_member.h"
#include "shared/widgets/toast/app_notification.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace kivora {

// The status pill of a member: dot and text in the status colour on a light tint.
class MemberStatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit MemberStatusBadge(const QString& status, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

// A light tappable row: an icon on a tint of its colour, a bold title over a grey subtitle, and
// a trailing icon (a chevron unless given).
class TeamActionCard : public QWidget {
    Q_OBJECT
public:
    TeamActionCard(const QString& icon, quint32 colour, const QString& title, const QString& subtitle,
        QWidget* parent = nullptr);
    void setTrailingIcon(const QString& icon);
    void setSubtitle(const QString& subtitle);
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* subtitle_;
    QLabel* trailing_;
};

// A small grey semi-bold section caption.
QLabel* teamSectionLabel(const QString& text, QWidget* parent = nullptr);

// An icon on a square tinted with its own colour, as roles and actions show theirs.
void setTintedIcon(QLabel* tile, const QString& icon, QColor colour, int iconSize = 20,
    double tint = 0.12, int radius = 10);
// A 38-wide tile of that kind.
QLabel* tintedIconTile(const QString& icon, QColor colour, QWidget* parent, double tint = 0.12);

// The options of a toast of one kind, for AppNotification::showVia.
ToastOptions toastOf(AppNotificationType type);

// Switches for every permission in its group, with a switch per group. It reports a new set
// and keeps none: the owner redraws it with the set it holds.
class PermissionEditor : public QWidget {
    Q_OBJECT
public:
    explicit PermissionEditor(QWidget* parent = nullptr);
    void setPermissions(const PermissionSet& set);
    const PermissionSet& permissions() const { return set_; }
    std::function<void(const PermissionSet&)> onChanged;

private:
    void rebuild();
    PermissionSet set_;
};

// The permissions held, by group, as small labels; the role's defaults when no set is given.
class PermissionSummary : public QWidget {
    Q_OBJECT
public:
    explicit PermissionSummary(QWidget* parent = nullptr);
    void setPermissions(TeamRole role, const std::optional<PermissionSet>& set);

private:
    void clear();
};

// "Own records only": on means the member works on their own records.
class OwnRecordsToggle : public QWidget {
    Q_OBJECT
public:
    explicit OwnRecordsToggle(QWidget* parent = nullptr);
    void setOn(bool on);
    std::function<void(bool)> onChanged;

private:
    class ToggleSwitch* switch_;
};

// A compact tile naming a role (or a saved role's name) that opens the picker.
class RolePickerButton : public QWidget {
    Q_OBJECT
public:
    explicit RolePickerButton(QWidget* parent = nullptr);
    void setRole(TeamRole role, const std::optional<QString>& customName);
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* icon_;
    QLabel* text_;
};

} // namespace kivora

#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;

namespace kivora {

class ProviderContainer;

// The team members a service can be given to; closes with a member's record id, the empty
// text for "Unassigned", or none when dismissed.
class AssigneePickerSheet : public QWidget {
    Q_OBJECT
public:
    AssigneePickerSheet(ProviderContainer& container, QString assigneeId, QWidget* parent = nullptr);
    static QCoro::Task<std::optional<QString>> pick(QWidget* context, ProviderContainer& container, QString assigneeId);
};

// The detail sheet's "Assigned to" row: the member, their role and "Change" for those who may.
class AssignedToSection : public QWidget {
    Q_OBJECT
public:
    AssignedToSection(ProviderContainer& container, QString assigneeId, std::function<void()> onChange, bool busy,
        QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    ProviderContainer& container_;
    QString assigneeId_;
    std::function<void()> onChange_;
    bool busy_;
    QLabel* avatar_;
    QLabel* name_;
    QLabel* role_;
};

// The form's field under "Assigned to (optional)": the member's name or "Unassigned".
class AssignedToField : public QWidget {
    Q_OBJECT
public:
    AssignedToField(ProviderContainer& container, QString assigneeId, std::function<void()> onTap,
        QWidget* parent = nullptr);
    void setAssigneeId(const QString& assigneeId);
    QString shownText() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    ProviderContainer& container_;
    QString assigneeId_;
    std::function<void()> onTap_;
    QLabel* icon_;
    QLabel* text_;
};

} // namespace kivora

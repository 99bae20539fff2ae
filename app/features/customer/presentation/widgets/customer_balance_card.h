#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class ReminderShareRow;

// The detail sheet's balance and credit card: what the customer owes or holds, how much of the
// credit limit is used, the limit editor (only for those who grant credit), Pay Debt and the
// three reminders while something is owed.
class CustomerBalanceCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(double)> saveLimit;
        std::function<void()> payDebt; // none: no Pay Debt button
        std::function<void()> whatsApp, sms, pdf;
    };
    CustomerBalanceCard(Actions actions, QWidget* parent = nullptr);

    // The field is filled again only when the limit changes.
    void setState(double balance, double creditLimit, bool mayEditLimit);
    void setEditing(bool editing);
    bool isEditing() const { return editing_; }
    // Saves what the field holds (empty is 0), without waiting, and leaves editing.
    void saveLimit();

private:
    void refresh();

    Actions actions_;
    double balance_ = 0;
    double limit_ = -1;
    bool mayEdit_ = false;
    bool editing_ = false;
    QLabel* iconTile_;
    QLabel* caption_;
    QLabel* amount_;
    QLabel* overBadge_;
    QWidget* limitBox_;
    QWidget* bar_;
    QLabel* usedValue_;
    QLabel* availableValue_;
    QLabel* limitValue_;
    QPushButton* editRow_;
    QWidget* editor_;
    QLineEdit* field_;
    QLabel* readOnly_;
    QPushButton* payDebt_;
    ReminderShareRow* reminders_;
};

} // namespace kivora

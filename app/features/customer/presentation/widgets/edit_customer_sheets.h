#pragma once

#include "features/customer/domain/models/customer.h"
#include "features/customer/presentation/widgets/edit_customer_logic.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class ProviderContainer;

// Edits a customer's profile from the list or its information sheet: type, name, phone, e-mail,
// TIN, address and (for those who grant credit) the credit limit. Closes with the success toast;
// a failure keeps it open with what was typed.
class EditCustomerSheet : public QWidget {
    Q_OBJECT
public:
    EditCustomerSheet(ProviderContainer& container, Customer customer, QWidget* parent = nullptr);
    static QCoro::Task<void> open(QWidget* context, ProviderContainer& container, Customer customer);

    QCoro::Task<void> save();
    void setOrganisation(bool organisation);
    bool isSaving() const { return saving_; }

private:
    void setSaving(bool saving);

    ProviderContainer& container_;
    Customer customer_;
    bool mayGrantCredit_;
    bool organisation_;
    bool saving_ = false;
    QPushButton* individualTab_;
    QPushButton* organisationTab_;
    QLabel* nameLabel_;
    QLineEdit* name_;
    QLabel* nameError_;
    QLineEdit* phone_;
    QLabel* phoneError_;
    QLineEdit* email_;
    QWidget* tinBox_;
    QLineEdit* tin_;
    QLineEdit* address_;
    QLineEdit* limit_;
    QLabel* limitError_;
    QPushButton* cancel_;
    QPushButton* save_;
};

} // namespace kivora

#pragma once

#include "features/customer/domain/models/customer.h"
#include "features/customer/presentation/widgets/edit_customer_logic.h"

#include <QWidget>

#include <functional>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class ProviderContainer;

// Edits a customer's profile: type, name, phone, e-mail, TIN, address and (for those who grant
// credit) the credit limit. From the list it closes with the success toast; from the detail sheet
// (the full variant) it hands the saved customer to its caller and closes without one. A failure
// keeps it open with what was typed.
class EditCustomerSheet : public QWidget {
    Q_OBJECT
public:
    using Saved = std::function<void(const Customer&)>;
    EditCustomerSheet(ProviderContainer& container, Customer customer, QWidget* parent = nullptr)
        : EditCustomerSheet(container, std::move(customer), EditCustomerLogic::Variant::list, {}, parent)
    {
    }
    EditCustomerSheet(ProviderContainer& container, Customer customer, EditCustomerLogic::Variant variant,
        Saved onSaved, QWidget* parent = nullptr);
    static QCoro::Task<void> open(QWidget* context, ProviderContainer& container, Customer customer);
    // The detail sheet's "Edit Profile".
    static QCoro::Task<void> openFull(
        QWidget* context, ProviderContainer& container, Customer customer, Saved onSaved);

    QCoro::Task<void> save();
    void setOrganisation(bool organisation);
    bool isSaving() const { return saving_; }

private:
    void setSaving(bool saving);

    ProviderContainer& container_;
    Customer customer_;
    EditCustomerLogic::Variant variant_;
    Saved onSaved_;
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

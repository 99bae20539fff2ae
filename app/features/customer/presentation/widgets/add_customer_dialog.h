#pragma once

#include "features/customer/domain/models/customer.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class ProviderContainer;

// The one place a customer is created: Individual or Organisation, name and phone required,
// e-mail, TIN (organisations) and address optional. A phone another customer of the business
// has is refused by name; the new customer goes to `onAdded` after the sheet has closed.
class AddCustomerDialog : public QWidget {
    Q_OBJECT
public:
    using OnAdded = std::function<void(const Customer&)>;
    AddCustomerDialog(ProviderContainer& container, const QString& initialName, OnAdded onAdded,
        QWidget* parent = nullptr);

    // Opens the dialog as a sheet over `context`; ends when the sheet closes.
    static QCoro::Task<void> open(QWidget* context, ProviderContainer& container, QString initialName = {},
        OnAdded onAdded = {});

    QCoro::Task<void> add();
    void setOrganisation(bool organisation);
    bool isOrganisation() const { return organisation_; }
    bool isSaving() const { return saving_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setSaving(bool saving);
    bool validate();

    ProviderContainer& container_;
    OnAdded onAdded_;
    bool organisation_ = false;
    bool saving_ = false;
    bool tourAsked_ = false;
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
    QPushButton* cancel_;
    QPushButton* save_;
};

} // namespace kivora

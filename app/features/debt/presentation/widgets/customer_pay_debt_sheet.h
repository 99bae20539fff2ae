#pragma once

#include "features/customer/domain/models/customer.h"
#include "features/debt/data/customer_payment.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class LinksClient;
class PaymentAccountChips;
class ProviderContainer;
class ValidationBanner;

// A customer pays against what they owe: the amount, the account it goes into and a note. One
// payment per opening, so pressing Confirm again after a failure records it once; a failure
// keeps the sheet open with its inputs. Closes with true once the payment is recorded.
class CustomerPayDebtSheet : public QWidget {
    Q_OBJECT
public:
    CustomerPayDebtSheet(ProviderContainer& container, Customer customer, double outstanding,
        std::shared_ptr<LinksClient> links = {}, QWidget* parent = nullptr);

    // True when a payment was recorded.
    static QCoro::Task<bool> open(QWidget* context, ProviderContainer& container, Customer customer,
        double outstanding, std::shared_ptr<LinksClient> links = {});

    QCoro::Task<void> save();
    bool isSaving() const { return saving_; }
    PaymentAccountChips* chips() const { return chips_; }

private:
    void setSaving(bool saving);
    void selectAccount(const QString& id, const QString& name);

    ProviderContainer& container_;
    Customer customer_;
    double outstanding_;
    std::shared_ptr<LinksClient> links_;
    CustomerPayment payment_;
    bool saving_ = false;
    std::optional<QString> accountId_;
    QString accountName_;

    QLineEdit* amount_;
    QLabel* amountError_;
    PaymentAccountChips* chips_;
    ValidationBanner* banner_;
    QLineEdit* note_;
    QPushButton* confirm_;
};

} // namespace kivora

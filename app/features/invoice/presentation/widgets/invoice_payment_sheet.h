#pragma once

#include "ledger/models/cash_account.h"
#include "ledger/payment_method_accounts.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kivora {

class PaymentAccountChips;
class ProviderContainer;
class ValidationBanner;

// The small form of a payment received on an invoice: the amount (pre-filled with what is
// outstanding), the account it went into and an M-Pesa reference. It writes nothing: it closes
// with {"amount", "method", "accountId", "reference"}, none when dismissed.
class InvoicePaymentSheet : public QWidget {
    Q_OBJECT
public:
    InvoicePaymentSheet(ProviderContainer& container, double outstanding, QWidget* parent = nullptr);

    // Shows the sheet over `context` and waits for it.
    static QCoro::Task<std::optional<QVariantMap>> ask(
        QWidget* context, ProviderContainer& container, double outstanding);

    // The account chosen on the chips.
    void chooseAccount(const CashAccount& account);
    void confirm();
    // "cash", "mpesa", "bank", "card" for the method accounts, else the account's name.
    static QString methodFor(const CashAccount& account);

    QString amountError() const;
    QString accountError() const;

private:
    void showAccountError(const QString& message);
    QCoro::Task<> activate(PaymentMethodSpec spec);

    ProviderContainer& container_;
    double outstanding_;
    std::optional<CashAccount> account_;
    QLineEdit* amount_ = nullptr;
    QLineEdit* reference_ = nullptr;
    ValidationBanner* amountBanner_ = nullptr;
    ValidationBanner* accountBanner_ = nullptr;
    PaymentAccountChips* chips_ = nullptr;
};

} // namespace kivora

#pragma once

#include "ledger/models/cash_account.h"

#include <QString>

#include <optional>

namespace kivora {

// One of the four fixed payment methods, each with its own cash account.
struct PaymentMethodSpec {
    QString methodAccountId; // "pm_cash", "pm_mpesa", "pm_bank", "pm_card"
    QString labelEn;
    QString labelSw;
    QString accountType; // the type of its account
    QString icon; // icon key: "banknotes", "mobile_phone", "bank", "credit_card"
    QString methodKey; // the payment-method text stored by sales, invoices and expenses

    // The label in the given language.
    const QString& label(bool swahili) const { return swahili ? labelSw : labelEn; }

    // A new, unsaved account for this method, named with its Swahili label in every language.
    CashAccount toAccount(
        double openingBalance, const std::optional<QString>& accountNumber = std::nullopt) const;

    friend bool operator==(const PaymentMethodSpec&, const PaymentMethodSpec&) = default;
};

} // namespace kivora

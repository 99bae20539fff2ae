#pragma once

#include "ledger/payment_method_spec.h"

#include <QString>

#include <optional>

namespace kivora {

// The texts and checks of the sheet that activates a payment method's account.
class ActivateAccountSheetLogic {
public:
    static QString title(const PaymentMethodSpec& spec, bool swahili);
    static QString explanation(const PaymentMethodSpec& spec, bool swahili);
    // The number field's label; none for cash, which has no number.
    static std::optional<QString> numberLabel(const PaymentMethodSpec& spec, bool swahili);

    // The message for the amount as typed, empty when it is valid (0 included). A text that
    // is not a finite decimal number ("nan", "inf", "1,500") is refused like a negative one.
    static QString amountError(const QString& amountText, bool swahili);

    struct Entry {
        double amount = 0;
        std::optional<QString> number; // none when blank, and always for cash
    };
    // The entry to store, none while the amount is refused.
    static std::optional<Entry> read(
        const PaymentMethodSpec& spec, const QString& amountText, const QString& numberText);

    // "M-Pesa activated" / "M-Pesa imewashwa", each language with its own label.
    static QString successText(const PaymentMethodSpec& spec, bool swahili);
};

} // namespace kivora

/*
 * Builds the cash account of a payment method, using the method's fixed account id as its id so
 * that lookups by account id lead back to the method.
 */
#include "ledger/payment_method_spec.h"

namespace kivora {

CashAccount PaymentMethodSpec::toAccount(
    double openingBalance, const std::optional<QString>& accountNumber) const
{
    return CashAccount({
        .id = methodAccountId,
        .name = labelSw,
        .type = accountType,
        .balance = openingBalance,
        .accountNumber = accountNumber,
        .currency = QStringLiteral("TZS"),
        .lastReconciled = QString(),
    });
}

} // namespace kivora

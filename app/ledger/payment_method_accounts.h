#pragma once

#include "ledger/payment_method_spec.h"

#include <QList>
#include <QString>

#include <optional>

namespace kivora {

// The four payment methods in their fixed order, and the lookups from the method texts that
// sales, invoices, debt payments and expenses store.
struct PaymentMethodAccounts {
    static const QList<PaymentMethodSpec>& all();

    // Case and surrounding blanks ignored: "cash", "mpesa"/"m-pesa", "bank"/"bank_transfer",
    // "card"; none for anything else ("credit", an account's name).
    static std::optional<QString> accountIdForMethod(const QString& method);
    static std::optional<PaymentMethodSpec> specForMethod(const QString& method);
    // Exact comparison.
    static std::optional<PaymentMethodSpec> specForAccountId(const QString& accountId);
    static bool isMethodAccountId(const QString& accountId);

    // The name to show for an account. A method's account is stored under its Swahili label in
    // every language (other devices and the cloud keep that name), so one still named by its
    // method shows the method's label in the current language; any other name shows as stored.
    static QString shownName(const CashAccount& account, bool swahili);
};

} // namespace kivora

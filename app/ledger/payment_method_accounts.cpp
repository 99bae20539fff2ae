/*
 * Links the payment method texts stored on records to the fixed account of each method. A text is
 * first turned into an account id, and that id is then looked up in one constant table, so the ids
 * returned by accountIdForMethod must match the table's ids.
 */
#include "ledger/payment_method_accounts.h"

namespace kivora {

const QList<PaymentMethodSpec>& PaymentMethodAccounts::all()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const QList<PaymentMethodSpec> specs {
        { "pm_cash", "Cash", "Taslimu", "Cash", "banknotes", "cash" },
        { "pm_mpesa", "M-Pesa", "M-Pesa", "Mobile Money", "mobile_phone", "mpesa" },
        { "pm_bank", "Bank", "Benki", "Bank", "bank", "bank" },
        { "pm_card", "Card", "Kadi", "Card", "credit_card", "card" },
    };
    return specs;
}

std::optional<QString> PaymentMethodAccounts::accountIdForMethod(const QString& method)
{
    // Normalising first lets " M-Pesa " match as "m-pesa" and give "pm_mpesa".
    const QString m = method.trimmed().toLower();
    if (m == QLatin1String("cash"))
        return QStringLiteral("pm_cash");
    if (m == QLatin1String("mpesa") || m == QLatin1String("m-pesa"))
        return QStringLiteral("pm_mpesa");
    if (m == QLatin1String("bank") || m == QLatin1String("bank_transfer"))
        return QStringLiteral("pm_bank");
    if (m == QLatin1String("card"))
        return QStringLiteral("pm_card");
    return std::nullopt;
}

std::optional<PaymentMethodSpec> PaymentMethodAccounts::specForMethod(const QString& method)
{
    const auto id = accountIdForMethod(method);
    return id ? specForAccountId(*id) : std::nullopt;
}

std::optional<PaymentMethodSpec> PaymentMethodAccounts::specForAccountId(const QString& accountId)
{
    for (const PaymentMethodSpec& spec : all())
        if (spec.methodAccountId == accountId)
            return spec;
    return std::nullopt;
}

bool PaymentMethodAccounts::isMethodAccountId(const QString& accountId)
{
    return specForAccountId(accountId).has_value();
}

QString PaymentMethodAccounts::shownName(const CashAccount& account, bool swahili)
{
    const std::optional<PaymentMethodSpec> spec = specForAccountId(account.id());
    // Either label counts as the unchanged name. The account "pm_cash" named "Taslimu" shows as
    // "Cash" in English, but once renamed to "Shop till" it shows that name in both languages.
    if (spec && (account.name() == spec->labelSw || account.name() == spec->labelEn))
        return spec->label(swahili);
    return account.name();
}

} // namespace kivora

/*
 * Works out the texts and checks for activating an account, without widgets or stored state.
 * amountError decides whether a typed amount is accepted, and read() asks it before parsing, so
 * message and entry agree. The account type, compared as text, decides whether a number is asked
 * for and kept.
 */
#include "features/finance/presentation/widgets/activate_account_sheet_logic.h"

#include "core/utils/money.h"

namespace kivora {

QString ActivateAccountSheetLogic::title(const PaymentMethodSpec& spec, bool swahili)
{
    return (swahili ? QStringLiteral("Washa ") : QStringLiteral("Activate ")) + spec.label(swahili);
}

QString ActivateAccountSheetLogic::explanation(const PaymentMethodSpec& spec, bool swahili)
{
    const QString& label = spec.label(swahili);
    if (swahili)
        return QStringLiteral("Hesabu pesa iliyopo sasa kwenye ") + label
            + QStringLiteral(" kisha weka kiasi halisi. Mauzo yanayolipwa kwa ") + label
            + QStringLiteral(" yataongezwa kwenye salio hili.");
    return QStringLiteral("Count the money currently in ") + label
        + QStringLiteral(" and enter the exact amount. Sales paid via ") + label
        + QStringLiteral(" will be added to this balance.");
}

std::optional<QString> ActivateAccountSheetLogic::numberLabel(const PaymentMethodSpec& spec, bool swahili)
{
    if (spec.accountType == QLatin1String("Cash"))
        return std::nullopt;
    if (spec.accountType == QLatin1String("Mobile Money"))
        return swahili ? QStringLiteral("Nambari ya Simu (Hiari)") : QStringLiteral("Phone Number (Optional)");
    // Types other than the two above end here, so a newly added type asks for an account number
    // unless it gets its own case.
    return swahili ? QStringLiteral("Nambari ya Akaunti (Hiari)") : QStringLiteral("Account Number (Optional)");
}

QString ActivateAccountSheetLogic::amountError(const QString& amountText, bool swahili)
{
    const QString text = amountText.trimmed();
    if (text.isEmpty())
        return swahili ? QStringLiteral("Weka kiasi halisi kilichopo") : QStringLiteral("Enter the actual amount present");
    const std::optional<double> amount = Money::parseFinite(text);
    // With "-5" the second test refuses the amount. "0" passes, and so does "-0", because -0.0 < 0
    // is false; read() then turns it into 0.
    if (!amount || *amount < 0)
        return swahili ? QStringLiteral("Weka kiasi halali") : QStringLiteral("Enter valid amount");
    return {};
}

std::optional<ActivateAccountSheetLogic::Entry> ActivateAccountSheetLogic::read(
    const PaymentMethodSpec& spec, const QString& amountText, const QString& numberText)
{
    // The language is irrelevant, as only emptiness is tested. Beyond this line the same trimmed
    // text is known to parse, which the dereference below depends on: " 1500 " gives 1500.
    if (!amountError(amountText, false).isEmpty())
        return std::nullopt;
    Entry entry;
    // -0 typed is stored as 0.
    entry.amount = *Money::parseFinite(amountText.trimmed()) + 0.0;
    const QString number = numberText.trimmed();
    if (spec.accountType != QLatin1String("Cash") && !number.isEmpty())
        entry.number = number;
    return entry;
}

QString ActivateAccountSheetLogic::successText(const PaymentMethodSpec& spec, bool swahili)
{
    return swahili ? spec.labelSw + QStringLiteral(" imewashwa") : spec.labelEn + QStringLiteral(" activated");
}

} // namespace kivora

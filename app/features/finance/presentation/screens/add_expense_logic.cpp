/*
 * Turns the texts and switches of the expense form into decisions, without widgets or storage.
 * Save calls check first and, once the selected account has been looked up, passes its Outcome to
 * checkAccount; accountToHand then settles which account goes with the save. The credit line and
 * the total read the amount leniently, taking unreadable text as 0, while check refuses such text.
 * No state is kept between calls.
 */
#include "features/finance/presentation/screens/add_expense_logic.h"

#include "core/utils/money.h"
#include "features/finance/data/payment_account_service.h"

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

double amountOf(const QString& text)
{
    const std::optional<double> v = Money::parseFinite(text.trimmed());
    return v ? *v : 0.0;
}

// Keeps the part payment between 0 and the amount: 80000 typed against 50000 gives 50000, and text
// that does not read gives 0. The inner max stops the upper bound of clamp from falling below its
// lower one.
double paidOf(const QString& text, double amount)
{
    const double typed = Money::parseTyped(text);
    return std::clamp(std::isfinite(typed) ? typed : 0.0, 0.0, std::max(0.0, amount));
}

} // namespace

AddExpenseLogic::StartValues AddExpenseLogic::startValues(const std::optional<Expense>& editing)
{
    StartValues v;
    if (!editing)
        return v;
    v.categoryId = editing->category();
    v.amountText = editing->amount();
    v.description = editing->note();
    v.recipient = editing->recipient().trimmed();
    v.date = parseRecordDate(editing->date()).value_or(QDate());
    v.receiptUrl = editing->receiptUrl();
    v.recurring = editing->isRecurring();
    // An empty stored type leaves the "monthly" of StartValues in place.
    if (!editing->recurrenceType().isEmpty())
        v.recurrenceType = editing->recurrenceType();
    return v;
}

AddExpenseLogic::Outcome AddExpenseLogic::check(const Input& input, bool swahili)
{
    Outcome out;
    const std::optional<double> typed = Money::parseFinite(input.amountText.trimmed());
    if (!typed || *typed <= 0) {
        out.field = ErrorField::amount;
        out.message = pick(swahili, "Enter a valid amount", "Weka kiasi sahihi");
        return out;
    }
    out.amount = *typed;
    // Without credit the whole amount counts as paid. For 50000 on credit with 0 typed, paidNow is
    // 0, so the account check below does not apply.
    out.paidNow = input.onCredit ? paidOf(input.paidNowText, out.amount) : out.amount;
    if (input.onCredit && !input.hasPaidTo) {
        out.field = ErrorField::paidTo;
        out.message = pick(swahili, "Select who you paid / owe", "Chagua uliyemlipa / unayemdai");
        return out;
    }
    if (!input.editing && out.paidNow > 0 && !input.hasAccount) {
        out.field = ErrorField::payment;
        out.message = pick(swahili, "Select a payment account", "Chagua akaunti ya malipo");
    }
    return out;
}

AddExpenseLogic::Outcome AddExpenseLogic::checkAccount(
    Outcome passed, bool hasAccount, bool accountFound, bool editing, bool swahili)
{
    // An Outcome that already failed goes back unchanged, as does one with nothing paid now, so a
    // missing account matters just for a new expense that moves money.
    if (passed.field != ErrorField::none || editing || !hasAccount || accountFound || passed.paidNow <= 0)
        return passed;
    passed.field = ErrorField::payment;
    passed.message = pick(swahili, "That payment account is no longer available. Choose another.",
        "Akaunti hiyo ya malipo haipatikani tena. Chagua nyingine.");
    return passed;
}

std::optional<QString> AddExpenseLogic::accountToHand(bool editing, const QString& storedAccountId,
    const std::optional<QString>& selectedAccountId, bool accountFound)
{
    if (!selectedAccountId || selectedAccountId->isEmpty() || !accountFound)
        return std::nullopt;
    if (!editing)
        return selectedAccountId;
    // With account A stored, choosing A again hands on nothing and choosing B hands on B. An
    // expense stored without an account id keeps it that way.
    if (storedAccountId.isEmpty() || *selectedAccountId == storedAccountId)
        return std::nullopt;
    return selectedAccountId;
}

AddExpenseLogic::CreditLine AddExpenseLogic::creditLine(
    const QString& amountText, const QString& paidNowText, bool swahili)
{
    const double amount = amountOf(amountText);
    if (amount <= 0)
        return { pick(swahili, "Enter the expense amount above", "Weka kiasi cha gharama hapo juu"), true };
    const double paid = paidOf(paidNowText, amount);
    // For 50000 with 20000 paid, 30000 is owed. A payment typed above the amount was already
    // clamped, so owed is then 0 and the line reads as paid in full.
    const double owed = amount - paid;
    if (owed <= 0)
        return { pick(swahili, "Paid in full \u2014 no debt recorded", "Kimelipwa kikamilifu \u2014 hakuna deni"), false };
    if (paid > 0) {
        return { swahili ? QStringLiteral("Kimelipwa TZS %1 sasa \u00B7 TZS %2 kitarekodiwa kama deni")
                               .arg(fmtAmount(paid), fmtAmount(owed))
                         : QStringLiteral("Paid TZS %1 now \u00B7 TZS %2 recorded as debt")
                               .arg(fmtAmount(paid), fmtAmount(owed)),
            true };
    }
    return { swahili ? QStringLiteral("TZS %1 itarekodiwa kama deni").arg(fmtAmount(amount))
                     : QStringLiteral("TZS %1 will be recorded as a debt").arg(fmtAmount(amount)),
        true };
}

QString AddExpenseLogic::fmtAmount(double amount)
{
    // The sign is dropped before rounding, so -1200.4 is shown as 1,200.
    const double rounded = Money::round(std::fabs(amount), 0);
    return rounded == 0 ? QStringLiteral("0") : Money::grouped(rounded, 0);
}

QString AddExpenseLogic::totalText(const QString& amountText)
{
    return QStringLiteral("TZS ") + fmtAmount(amountOf(amountText));
}

} // namespace kivora

/*
 * Turns cash accounts and transactions into the text, icons and rows a cash flow view can show, in
 * English or Swahili. Account lists become slots, whose title, subtitle and icons depend on which
 * of spec and account the slot holds. A transaction goes through its kind, the compact amount
 * format and the account name lookup to become one row. Apart from the tour trigger, which
 * remembers the last presence it reported, results follow from the arguments alone.
 */
#include "features/finance/presentation/screens/cash_flow_logic.h"

#include "core/utils/money.h"
#include "ledger/payment_method_accounts.h"

#include <QLocale>

#include <cmath>

namespace kivora {

namespace {

// Stands in for an account that cannot be named, whether its id is empty or not in the list.
const QString kNoName = QStringLiteral("\u2014");

} // namespace

CashFlowLogic::AccountNames::AccountNames(const std::vector<CashAccount>& accounts)
{
    // Each id maps to a pair, the English name first and the Swahili one second; the lookup relies
    // on that order.
    names_.reserve(qsizetype(accounts.size()));
    for (const auto& a : accounts)
        names_.insert(a.id(), { PaymentMethodAccounts::shownName(a, false), PaymentMethodAccounts::shownName(a, true) });
}

CashFlowLogic::AccountNames CashFlowLogic::AccountNames::from(
    const AsyncValue<std::vector<CashAccount>>& value)
{
    // Only loaded data names accounts: an earlier list kept through an error is not trusted.
    if (!value.isData() || !value.hasValue())
        return {};
    return AccountNames(*value.value());
}

QString CashFlowLogic::AccountNames::of(const QString& accountId, bool swahili) const
{
    if (accountId.isEmpty())
        return kNoName;
    const auto it = names_.constFind(accountId);
    if (it == names_.constEnd())
        return kNoName;
    return swahili ? it->second : it->first;
}

// Scales on the absolute value and puts the sign before the currency: -2,500,000 gives "-TZS 2.5M"
// and 45,000 gives "TZS 45K".
QString CashFlowLogic::fmtCompact(double amount)
{
    // NaN and infinity would otherwise reach the digit formatting; they show as "TZS 0".
    if (!std::isfinite(amount))
        amount = 0;
    const double v = std::fabs(amount);
    QString digits;
    if (v >= 1'000'000)
        digits = Money::fixed(v / 1'000'000, 1) + QLatin1Char('M');
    else if (v >= 1'000)
        digits = Money::fixed(v / 1'000, 0) + QLatin1Char('K');
    else
        digits = Money::grouped(v, 0);
    // A small negative amount that shows as 0 carries no sign.
    const bool negative = amount < 0 && digits != QLatin1String("0");
    return (negative ? QStringLiteral("-TZS ") : QStringLiteral("TZS ")) + digits;
}

QString CashFlowLogic::monthLabel(const QDate& month)
{
    // A fixed locale keeps month names in English whatever the device language is.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(month, QStringLiteral("MMM yyyy"));
}

bool CashFlowLogic::canGoNext(const QDate& month, const QDate& today)
{
    // The day is ignored, so any date within today's month gives false.
    return month.year() != today.year() || month.month() != today.month();
}

// Slots for the known payment methods come first, in their listed order and present even without
// an account. Accounts that belong to no method follow in the order given.
std::vector<CashFlowLogic::Slot> CashFlowLogic::accountSlots(const std::vector<CashAccount>& accounts)
{
    std::vector<Slot> out;
    const auto& specs = PaymentMethodAccounts::all();
    out.reserve(std::size_t(specs.size()) + accounts.size());
    for (const auto& spec : specs) {
        Slot s { spec, std::nullopt };
        for (const auto& a : accounts)
            if (a.id() == spec.methodAccountId) {
                // The first account with the method's id fills the slot.
                s.account = a;
                break;
            }
        out.push_back(std::move(s));
    }
    for (const auto& a : accounts)
        if (!PaymentMethodAccounts::isMethodAccountId(a.id()))
            out.push_back(Slot { std::nullopt, a });
    return out;
}

QString CashFlowLogic::typeIcon(const QString& type)
{
    if (type == QLatin1String("Cash"))
        return QStringLiteral("banknotes");
    if (type == QLatin1String("Bank"))
        return QStringLiteral("bank");
    if (type == QLatin1String("Card"))
        return QStringLiteral("credit_card");
    // Any other type, an empty one included, gets the phone icon.
    return QStringLiteral("mobile_phone");
}

// The account's type wins over the spec here; the sheet icon prefers the spec, so one slot can
// show two different icons.
QString CashFlowLogic::cardIcon(const Slot& slot)
{
    if (slot.account)
        return typeIcon(slot.account->type());
    return slot.spec ? slot.spec->icon : typeIcon({});
}

QString CashFlowLogic::sheetIcon(const Slot& slot)
{
    if (slot.spec)
        return slot.spec->icon;
    return typeIcon(slot.account ? slot.account->type() : QString());
}

QString CashFlowLogic::slotTitle(const Slot& slot, bool swahili)
{
    if (slot.account)
        return PaymentMethodAccounts::shownName(*slot.account, swahili);
    return slot.spec ? slot.spec->label(swahili) : QString();
}

QString CashFlowLogic::slotSubtitle(const Slot& slot, bool swahili)
{
    if (slot.account)
        return slot.account->type();
    // A slot without an account is a method not yet in use, so it invites a tap.
    return swahili ? QStringLiteral("Gusa kuwasha") : QStringLiteral("Tap to activate");
}

CashFlowLogic::TxnKind CashFlowLogic::kindOf(const CashTransaction& t)
{
    if (t.type() == CashTransactionType::transfer)
        return TxnKind::transfer;
    if (t.type() == CashTransactionType::deposit)
        return TxnKind::deposit;
    // Whatever is neither transfer nor deposit counts as a withdrawal.
    return TxnKind::withdrawal;
}

CashFlowLogic::TxnRow CashFlowLogic::txnRow(
    const CashTransaction& t, const AccountNames& names, bool swahili)
{
    TxnRow row;
    row.kind = kindOf(t);
    row.description = t.description();
    const QString compact = fmtCompact(t.amount());
    QString accounts;
    switch (row.kind) {
    case TxnKind::transfer:
        row.tone = Tone::held;
        row.icon = QStringLiteral("swap_horiz");
        // A transfer gets no plus or minus prefix and names both accounts, source first.
        row.amount = compact;
        accounts = names.of(t.fromAccountId(), swahili) + QStringLiteral(" \u2192 ") + names.of(t.toAccountId(), swahili);
        break;
    case TxnKind::deposit:
        row.tone = Tone::inflow;
        row.icon = QStringLiteral("south_west");
        row.amount = QLatin1Char('+') + compact;
        accounts = (swahili ? QStringLiteral("Kwa") : QStringLiteral("To")) + QStringLiteral(": ")
            + names.of(t.toAccountId(), swahili);
        break;
    case TxnKind::withdrawal:
        row.tone = Tone::outflow;
        row.icon = QStringLiteral("north_east");
        row.amount = QLatin1Char('-') + compact;
        accounts = (swahili ? QStringLiteral("Kutoka") : QStringLiteral("From"))
            + QStringLiteral(": ") + names.of(t.fromAccountId(), swahili);
        break;
    }
    row.detail = accounts + QStringLiteral(" \u2022 ") + t.date();
    return row;
}

std::optional<bool> CashFlowLogic::accountPresence(const AsyncValue<std::vector<CashAccount>>& value)
{
    // No answer while the list is not loaded, which differs from false, a loaded but empty list.
    if (!value.isData() || !value.hasValue())
        return std::nullopt;
    return !value.value()->empty();
}

// Reports a presence only when it differs from the last one reported. Unknown values leave the
// memory alone, so true, unknown, true fires once, and a later false fires again.
std::optional<bool> CashFlowLogic::TourTrigger::update(std::optional<bool> presence)
{
    if (!presence || presence == last_)
        return std::nullopt;
    last_ = presence;
    return presence;
}

} // namespace kivora

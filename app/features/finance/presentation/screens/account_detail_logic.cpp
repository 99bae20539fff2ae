/*
 * Holds the rules behind an account's page and its daily reconciliation as static functions
 * without state: callers pass in accounts and transactions and get back values or display text.
 * For a reconciliation, dayTransactions picks the rows that totals adds up, while openingFor needs
 * the full list, because later days count there too. Both classes format amounts through the same
 * fmtAmt.
 */
#include "features/finance/presentation/screens/account_detail_logic.h"

#include "core/utils/money.h"

#include <cmath>

namespace kivora {

QString AccountDetailLogic::fmtAmt(double amount)
{
    // A NaN or infinite amount is formatted as zero.
    return QStringLiteral("TZS ") + Money::grouped(std::isfinite(amount) ? amount : 0.0);
}

CashAccount AccountDetailLogic::liveAccount(const CashAccount& opened, const AsyncValue<std::vector<CashAccount>>& accounts)
{
    if (accounts.isData())
        if (const auto* list = accounts.valueOrNull())
            for (const CashAccount& a : *list)
                if (a.id() == opened.id())
                    return a;
    return opened;
}

std::optional<QString> AccountDetailLogic::lastReconciled(const std::vector<DailyReconciliation>& newestFirst)
{
    // Only the first record is looked at, so the result is right only if the caller really passes
    // the newest first.
    if (newestFirst.empty() || newestFirst.front().date().isEmpty())
        return std::nullopt;
    return newestFirst.front().date();
}

AccountDetailLogic::Row AccountDetailLogic::row(const CashTransaction& t, std::optional<QString> creator)
{
    // The kind, tone and icon as on the cash flow page; the amount in full.
    const CashFlowLogic::TxnRow base = CashFlowLogic::txnRow(t, CashFlowLogic::AccountNames(), false);
    Row r;
    r.kind = base.kind;
    r.tone = base.tone;
    r.icon = base.icon;
    r.description = t.description();
    r.date = t.date();
    r.reference = t.reference();
    r.creator = std::move(creator);
    // A transfer gets no sign, a deposit a plus, and any other kind a minus.
    const QString sign = r.kind == CashFlowLogic::TxnKind::transfer ? QString()
        : r.kind == CashFlowLogic::TxnKind::deposit                  ? QStringLiteral("+")
                                                                      : QStringLiteral("-");
    r.amount = sign + fmtAmt(t.amount());
    return r;
}

bool ReconciliationLogic::isIncoming(const CashTransaction& t, const QString& accountId)
{
    return t.type() == CashTransactionType::deposit
        || (t.type() == CashTransactionType::transfer && t.toAccountId() == accountId);
}

std::vector<CashTransaction> ReconciliationLogic::dayTransactions(const std::vector<CashTransaction>& all, const QString& day)
{
    std::vector<CashTransaction> out;
    for (const CashTransaction& t : all)
        if (t.date() == day)
            out.push_back(t);
    return out;
}

ReconciliationLogic::Totals ReconciliationLogic::totals(const std::vector<CashTransaction>& day, const QString& accountId)
{
    Totals totals;
    // The two sides of a transfer are tested separately, without an else, so 500 moved from the
    // account to itself adds 500 to both totals. Deposits and withdrawals are not checked against
    // accountId, so the list must already be limited to this account.
    for (const CashTransaction& t : day) {
        const bool transfer = t.type() == CashTransactionType::transfer;
        if (t.type() == CashTransactionType::deposit || (transfer && t.toAccountId() == accountId))
            totals.deposits += t.amount();
        if (t.type() == CashTransactionType::withdrawal || (transfer && t.fromAccountId() == accountId))
            totals.withdrawals += t.amount();
    }
    return totals;
}

std::optional<DailyReconciliation> ReconciliationLogic::existing(
    const std::vector<DailyReconciliation>& records, const QString& day)
{
    // If several records carry the same day, the first one in the list wins.
    for (const DailyReconciliation& r : records)
        if (r.date() == day)
            return r;
    return std::nullopt;
}

double ReconciliationLogic::openingFor(
    double storedBalance, const std::vector<CashTransaction>& all, const QString& day, const QString& accountId)
{
    // Each transaction's own effect on this account's stored balance, so a transfer from the
    // account to itself takes nothing back (it moved nothing).
    double net = 0;
    for (const CashTransaction& t : all) {
        // The dates are compared as text, which follows the calendar only for zero-padded
        // year-month-day forms.
        if (t.date() < day)
            continue;
        for (const auto& e : t.balanceEffects())
            if (e.accountId == accountId)
                net += e.delta;
    }
    // With 1000 stored and deltas of +300 on the day and -100 on the next, net is 200 and the
    // opening is 800.
    return storedBalance - net;
}

QString ReconciliationLogic::openingText(double opening)
{
    return Money::fixed(opening, 0);
}

std::optional<double> ReconciliationLogic::typedOpening(const QString& text)
{
    return Money::parseFinite(text.trimmed());
}

ReconciliationLogic::RowLook ReconciliationLogic::rowLook(const CashTransaction& t, const QString& accountId)
{
    RowLook look;
    // Transfers must be tested before isIncoming, which also accepts a transfer into this account.
    // In the other order a received transfer would show as an inflow with a plus instead of in the
    // neutral look.
    if (t.type() == CashTransactionType::transfer) {
        look.tone = CashFlowLogic::Tone::held;
        look.icon = QStringLiteral("swap_horiz");
        look.amount = fmtAmt(t.amount());
    } else if (isIncoming(t, accountId)) {
        look.tone = CashFlowLogic::Tone::inflow;
        look.icon = QStringLiteral("south_west");
        look.amount = QStringLiteral("+") + fmtAmt(t.amount());
    } else {
        look.tone = CashFlowLogic::Tone::outflow;
        look.icon = QStringLiteral("north_east");
        look.amount = QStringLiteral("-") + fmtAmt(t.amount());
    }
    return look;
}

} // namespace kivora

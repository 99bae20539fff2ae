/*
 * Turns one month's expenses into what the list shows: header figures, filtered rows, and texts
 * for amounts, dates and empty states. The functions keep no state and read no providers; the
 * caller passes in the month, the filter, today's date and the language. The list screen first
 * runs its filter through keptFilter() and then gives the outcome to shown(), so a category that
 * has gone cannot leave the list filtered by it.
 */
#include "features/finance/presentation/screens/expense_list_logic.h"

#include "core/utils/money.h"
#include "features/finance/data/payment_account_service.h"

#include <QLocale>

#include <cmath>

namespace kivora {

ExpenseListLogic::Stats ExpenseListLogic::stats(const std::vector<Expense>& month)
{
    Stats s;
    for (const Expense& e : month) {
        ++s.entries;
        if (!e.receiptUrl().isEmpty())
            ++s.receipts;
        // A rejected expense still counts as an entry and for its receipt, but not as money spent.
        // An amount that cannot be parsed adds 0.
        if (e.status() != QLatin1String("rejected"))
            s.spent += Money::parseOr(e.amount(), 0.0);
    }
    return s;
}

// Ids are compared exactly, letter case included, unlike ExpenseDetailLogic::categoryOf().
std::vector<Expense> ExpenseListLogic::shown(
    const std::vector<Expense>& month, const std::optional<QString>& filter)
{
    if (!filter)
        return month;
    std::vector<Expense> out;
    for (const Expense& e : month)
        if (e.category() == *filter)
            out.push_back(e);
    return out;
}

ExpenseCategory ExpenseListLogic::categoryFor(
    const QString& id, const QList<ExpenseCategory>& listed)
{
    for (const ExpenseCategory& c : listed)
        if (c.id() == id)
            return c;
    return ExpenseCategory::fallback(id);
}

// For example, "fuel" is dropped once a non-empty list no longer has that id, and all expenses
// show again.
std::optional<QString> ExpenseListLogic::keptFilter(
    const std::optional<QString>& filter, const QList<ExpenseCategory>& listed)
{
    if (!filter)
        return std::nullopt;
    const QList<ExpenseCategory>& list = listed.isEmpty() ? ExpenseCategory::builtIns() : listed;
    for (const ExpenseCategory& c : list)
        if (c.id() == *filter)
            return filter;
    return std::nullopt;
}

// Both dates are moved to the first of their month, so the day plays no part: 28 February against
// 1 March is allowed, 1 March against 31 March is not.
bool ExpenseListLogic::nextAllowed(QDate month, QDate today)
{
    return QDate(month.year(), month.month(), 1) < QDate(today.year(), today.month(), 1);
}

QString ExpenseListLogic::fmtNum(double amount)
{
    const double rounded = Money::round(amount, 0);
    // No "-0" for an amount that rounds to nothing.
    return rounded == 0 ? QStringLiteral("0") : Money::grouped(rounded, 0);
}

// 2,500,000 gives "2.5M" and 12,600 gives "13K". Infinity and NaN give "0", and the zero test also
// catches minus zero, so -0.4 does not show as "-0".
QString ExpenseListLogic::fmtShort(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("0");
    if (amount >= 1'000'000)
        return Money::fixed(amount / 1'000'000, 1) + QLatin1Char('M');
    if (amount >= 1'000)
        return Money::fixed(amount / 1'000, 0) + QLatin1Char('K');
    const double rounded = Money::round(amount, 0);
    return rounded == 0 ? QStringLiteral("0") : Money::fixed(rounded, 0);
}

QString ExpenseListLogic::fmtDate(const QString& date)
{
    const std::optional<QDate> d = parseRecordDate(date);
    return d ? d->toString(QStringLiteral("dd/MM/yyyy")) : date;
}

// The locale is named so that the device's own language cannot change the month names.
QString ExpenseListLogic::monthLabel(QDate month)
{
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(month, QStringLiteral("MMMM yyyy"));
}

QString ExpenseListLogic::rowTitle(const Expense& expense, const QString& categoryLabel)
{
    return expense.note().isEmpty() ? categoryLabel : expense.note();
}

QString ExpenseListLogic::rowSubtitle(const Expense& expense, const QString& categoryLabel)
{
    return categoryLabel + QStringLiteral(" \u00B7 ") + fmtDate(expense.date());
}

QString ExpenseListLogic::amountText(const Expense& expense)
{
    return QStringLiteral("TZS ") + fmtNum(expense.amountValue());
}

// Swahili puts the label last and English in the middle: "Fuel" gives "Hakuna matumizi ya Fuel" or
// "No Fuel expenses".
QString ExpenseListLogic::emptyTitle(const std::optional<QString>& filterLabel, bool swahili)
{
    if (!filterLabel)
        return swahili ? QStringLiteral("Hakuna matumizi mwezi huu")
                       : QStringLiteral("No expenses this month");
    return swahili ? QStringLiteral("Hakuna matumizi ya ") + *filterLabel
                   : QStringLiteral("No ") + *filterLabel + QStringLiteral(" expenses");
}

QString ExpenseListLogic::emptyText(bool swahili)
{
    return swahili ? QStringLiteral("Bonyeza + kurekodi ununuzi au bili.")
                   : QStringLiteral("Tap + to log a purchase or bill.");
}

} // namespace kivora

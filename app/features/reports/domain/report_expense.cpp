/*
 * Derives the tax facts of an expense from its category and note, builds the report record from
 * them and narrows a list to a range. The shorter fromValues works the facts out and hands them to
 * the longer one, which fills the record, so both ways follow the same rules.
 */
#include "features/reports/domain/report_expense.h"

#include "ledger/expense_vat.h"

#include <algorithm>
#include <utility>

namespace kivora {

bool ExpenseTextFacts::isTaxCategory(const QString& category)
{
    return ExpenseVat::isTaxCategory(category);
}

// Leaves taxCategory false, since a note tells nothing about the category; the caller has to set
// it.
ExpenseTextFacts ExpenseTextFacts::ofNote(const QString& note)
{
    const ExpenseVat vat = ExpenseVat::ofNote(note);
    ExpenseTextFacts facts;
    facts.vatNote = vat.vatNote;
    facts.paymentNote = vat.paymentNote;
    facts.noVatNote = vat.noVatNote;
    return facts;
}

ReportExpense ReportExpense::fromValues(QString id, QString category, double amount,
    std::optional<qint64> dateMs, QString note, QString recipient, QString paymentMethod,
    QString status)
{
    // The facts must be read before the call below, which moves note and category away.
    ExpenseTextFacts facts = ExpenseTextFacts::ofNote(note);
    facts.taxCategory = ExpenseTextFacts::isTaxCategory(category);
    return fromValues(std::move(id), std::move(category), amount, dateMs, std::move(note),
        std::move(recipient), std::move(paymentMethod), std::move(status), facts);
}

ReportExpense ReportExpense::fromValues(QString id, QString category, double amount,
    std::optional<qint64> dateMs, QString note, QString recipient, QString paymentMethod,
    QString status, const ExpenseTextFacts& facts)
{
    ReportExpense e;
    e.id = std::move(id);
    e.category = std::move(category);
    e.recipient = std::move(recipient);
    e.note = std::move(note);
    e.paymentMethod = std::move(paymentMethod);
    e.status = std::move(status);
    e.amount = amount;
    // Reads e.status because the parameter was moved from just above.
    e.counted = e.status != u"rejected";
    e.dateMs = dateMs;
    e.taxLike = facts.vatNote || facts.taxCategory;
    const ExpenseVat vat { facts.taxCategory, facts.vatNote, facts.paymentNote, facts.noVatNote };
    e.vatPayment = vat.vatPayment();
    // A rejected expense keeps an inputVat of 0. vatPayment is set whatever the status, which is
    // why cost() and vatPaid() test counted themselves.
    if (e.counted) {
        e.inputVat = vat.inputVatOf(e.amount);
    }
    return e;
}

ReportExpenseList filterExpensesInRange(
    const ReportExpenseList& expenses, const ReportDateRange& range)
{
    const auto inRange = [&range](const ReportExpense& expense) {
        // An expense without a date belongs to no range, and testing that first guards the
        // dereference.
        return expense.dateMs && range.containsMs(*expense.dateMs);
    };
    // Counted first: growing a list of large records moves every one of them. A range that
    // holds every expense shares the list instead of copying each record.
    const auto count = std::count_if(expenses.begin(), expenses.end(), inRange);
    // An empty list also ends here, as 0 equals its size.
    if (count == expenses.size()) {
        return expenses;
    }
    ReportExpenseList result;
    result.reserve(count);
    for (const ReportExpense& expense : expenses) {
        // The second pass keeps the order of the source list, and the count makes the reserved
        // space exact.
        if (inRange(expense)) {
            result.append(expense);
        }
    }
    return result;
}

} // namespace kivora

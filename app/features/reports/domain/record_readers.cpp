/*
 * Turns ledger expenses into report records and reads what is open on a payable debt. The date and
 * the amount text are parsed here, while fromValues derives the VAT and cost facts from the
 * result.
 */
#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_readers.h"

#include "features/finance/domain/models/expense.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/models/debt.h"
#include "ledger/receivables_owed.h"

namespace kivora {

ReportExpense ReportExpense::fromExpense(const Expense& expense)
{
    std::optional<qint64> dateMs;
    // A date that cannot be read leaves dateMs empty, which keeps the expense out of ranges and
    // trend months but not out of the list.
    if (const std::optional<QDateTime> date = readTimestamp(QVariant(expense.date()))) {
        dateMs = date->toMSecsSinceEpoch();
    }
    return fromValues(expense.id(), expense.category(),
        parseNumericAmount(QVariant(expense.amount())), dateMs, expense.note(),
        expense.recipient(), expense.paymentMethod(), expense.status());
}

ReportExpenseList reportExpensesFrom(const ExpenseList& expenses)
{
    ReportExpenseList result;
    result.reserve(expenses.size());
    for (const Expense& expense : expenses) {
        result.append(ReportExpense::fromExpense(expense));
    }
    return result;
}

namespace {

double openOn(const Debt& debt, const char16_t* type)
{
    // The type decides before the amount is read, so a receivable gives 0 however much is open on
    // it.
    return debt.type() == type ? ReceivablesOwed::openOf(debt) : 0.0;
}

} // namespace

double payableOutstanding(const Debt& debt)
{
    return openOn(debt, u"payable");
}

} // namespace kivora

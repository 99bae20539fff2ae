#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_readers.h"

#include "features/finance/domain/models/expense.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/models/debt.h"
#include "ledger/receivables_owed.h"

#include <algorithm>

namespace kivora {

ReportExpense ReportExpense::fromExpense(const Expense& expense)
{
    std::optional<qint64> dateMs;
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
    return debt.type() == type ? ReceivablesOwed::openOf(debt) : 0.0;
}

} // namespace

double payableOutstanding(const Debt& debt)
{
    return openOn(debt, u"payable");
}

OwingSaleRefs::OwingSaleRefs(const DebtList& debts)
{
    for (const Debt& debt : debts) {
        if (debt.isReceivable()) {
            refs_.insert(debt.invoiceRef(), false);
            hashes_.push_back(ReportSale::numberHashOf(debt.invoiceRef()));
        }
    }
    std::sort(hashes_.begin(), hashes_.end());
}

void OwingSaleRefs::see(const ReportSale& sale)
{
    if (sale.owed > 0.0 && !refs_.isEmpty()) {
        if (sale.numberHash != 0 && !std::binary_search(hashes_.begin(), hashes_.end(), sale.numberHash)) {
            return;
        }
        if (const auto it = refs_.find(sale.number); it != refs_.end()) {
            *it = true;
        }
    }
}

double OwingSaleRefs::besides(const Debt& debt) const
{
    return ReceivablesOwed::besides(debt, refs_.value(debt.invoiceRef()));
}

} // namespace kivora

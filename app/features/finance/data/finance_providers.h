#pragma once

#include "core/state/providers.h"
#include "features/finance/data/sync_cash_repository.h"
#include "features/finance/data/sync_expense_repository.h"

#include <QDate>

#include <memory>
#include <vector>

namespace kivora {

// The loaded list of a stream value, or an empty one while loading or failed; moved out of the
// watched copy, not copied again.
template <class T> std::vector<T> loadedList(AsyncValue<std::vector<T>>&& value)
{
    const auto* list = value.isData() ? value.valueOrNull() : nullptr;
    return list ? std::move(*const_cast<std::vector<T>*>(list)) : std::vector<T>();
}

// The cash writer of the current business (an empty business id while none is known); rebuilt
// when the database, the business or the offline policy changes. None without a database.
extern const Provider<std::shared_ptr<const SyncCashRepository>> cashRepositoryProvider;
// The current business's live accounts by name; one empty list without a business.
extern const StreamProvider<std::vector<CashAccount>> cashAccountListProvider;

// The expense writer of the current business, rebuilt like the cash one.
extern const Provider<std::shared_ptr<const SyncExpenseRepository>> expenseRepositoryProvider;
// The current business's live expenses, newest first; one empty list without a business.
extern const StreamProvider<std::vector<Expense>> expenseListProvider;

// The first day of a month, as the expense list and the cash flow screen hold theirs.
class MonthNotifier : public Notifier<QDate> {
public:
    QDate build(Ref ref) override;
    void set(QDate month);
    // The following month, never past the current one.
    void next();
    // The previous month, with no lower limit.
    void prev();

private:
    QDate today() const;
};

// The month shown on the expense list; kept for the life of the container.
extern const NotifierProvider<MonthNotifier> selectedMonthProvider;
// The live expenses dated in that month, newest created first, read on the business and date
// index; one empty list without a business. Rebuilt when the month changes.
extern const StreamProvider<std::vector<Expense>> expenseMonthWindowProvider;
// That window's expenses; empty while it is loading or has failed.
extern const Provider<std::vector<Expense>> expensesByMonthProvider;
// Their amounts, leaving out expenses whose status is "rejected".
extern const Provider<double> monthTotalSpendProvider;

} // namespace kivora

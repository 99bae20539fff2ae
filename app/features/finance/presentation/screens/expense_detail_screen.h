#pragma once

#include "features/finance/domain/models/expense.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;

namespace kivora {

class ProviderContainer;

// The read-only sheet of one expense as it was when opened: category, amount, date, method,
// recipient, recurrence, who issued it and its receipt, with delete. Closes with
// {"deleted": true} after a delete.
class ExpenseDetailScreen : public QWidget {
    Q_OBJECT
public:
    ExpenseDetailScreen(ProviderContainer& container, Expense expense, QWidget* parent = nullptr);

    QCoro::Task<void> deleteExpense();
    QCoro::Task<void> openEdit();
    const Expense& expense() const { return expense_; }

private:
    QCoro::Task<void> loadThumbnail(QLabel* thumbnail);

    ProviderContainer& container_;
    const Expense expense_;
    bool deleting_ = false;
};

} // namespace kivora

#pragma once

#include "features/finance/domain/models/expense.h"

#include <QString>

namespace kivora {

class ExpenseDao;
class OutboxWriteScope;

// An expense written as a step of a caller's transaction.
struct ExpenseStep {
    // A new expense (empty id: a fresh one) is stored as "pending_create" at version 1 and
    // queued as "create"; an id already stored is a retry and writes nothing. Returns the id.
    static QString addNew(OutboxWriteScope& scope, const ExpenseDao& dao, const QString& businessId,
        const Expense& expense);
};

} // namespace kivora

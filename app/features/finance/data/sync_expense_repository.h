#pragma once

#include "core/sync/sync_clock.h"
#include "features/finance/data/local_expense_repository.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>
#include <vector>

namespace kivora {

class AppDatabase;
class OfflinePolicyNotifier;
class OutboxWriteScope;

// An expense write refused before anything was written (no business).
class ExpenseWriteRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The writer of expenses for the screens and the operations: the offline policy, then the row
// and its outbox entry in one transaction; no write asks the sync engine to run. The *Step
// functions are the same writes inside a caller's transaction. Callers keep the repository
// alive while its tasks run.
class SyncExpenseRepository {
public:
    SyncExpenseRepository(QString businessId, AppDatabase& db, const OfflinePolicyNotifier& policy,
        MicrosClock clock = systemMicros);

    const QString& businessId() const { return local_.businessId(); }
    const LocalExpenseRepository& local() const { return local_; }
    AppDatabase& database() const { return *db_; }
    const OfflinePolicyNotifier& policy() const { return *policy_; }
    const MicrosClock& clock() const { return clock_; }

    // An empty id is a new expense ("create", version 1); an id is an update of the stored
    // version. Returns the id.
    QCoro::Task<QString> save(Expense expense) const;
    // Soft delete, queued for any id. Its money goes with it (ExpenseMoney::reverse): each
    // withdrawal paid back by an entry made by `removedBy`, its payable removed; refused
    // (ExpenseMoneyRefused, nothing written) while that payable has payments on it.
    QCoro::Task<void> remove(QString id, QString removedBy = {}) const;
    WatchStream<std::vector<Expense>> watchAll() const { return local_.watchAll(); }
    WatchStream<std::vector<Expense>> watchMonth(QDate month) const { return local_.watchMonth(month); }

    // `newId` names a new expense (empty id) instead of a fresh one, so a caller that may
    // retry keeps it; an expense with that id already stored is not written again.
    QString saveStep(
        OutboxWriteScope& scope, const Expense& expense, const QString& newId = {}) const;
    void removeStep(
        OutboxWriteScope& scope, const QString& id, const QString& removedBy = {}) const;

private:
    void checkBusiness() const;

    AppDatabase* db_;
    const OfflinePolicyNotifier* policy_;
    MicrosClock clock_;
    LocalExpenseRepository local_;
};

} // namespace kivora

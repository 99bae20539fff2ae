#pragma once

#include "core/sync/offline_first_writer.h"
#include "core/sync/sync_clock.h"
#include "features/debt/data/local_debt_repository.h"
#include "ledger/debt_step.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;
class OfflinePolicyNotifier;
class OutboxWriteScope;

// The writer of debts and debt payments that the screens and the other features call. Each
// write asks the offline policy and writes its rows and outbox entries in one transaction; it
// starts no sync (the entries leave with the next one). The *Step functions are the same
// writes inside a caller's transaction. Rights are the callers' to check.
class SyncDebtRepository {
public:
    SyncDebtRepository(QString businessId, AppDatabase& db, const OfflinePolicyNotifier& policy,
        MicrosClock clock = systemMicros);

    const QString& businessId() const { return local_.businessId(); }
    const LocalDebtRepository& local() const { return local_; }
    AppDatabase& database() const { return *db_; }
    const OfflinePolicyNotifier& policy() const { return *policy_; }
    const MicrosClock& clock() const { return clock_; }

    // A create (empty id) or an edit; see DebtStep::save. Returns the debt as stored.
    QCoro::Task<Debt> save(Debt debt, QString newId = {});
    // Stores the payment and raises the debt's paid amount by it; returns the debt after.
    QCoro::Task<Debt> addPayment(QString debtId, DebtPayment payment);
    // The debt with all its payments.
    QCoro::Task<void> remove(QString debtId);

    WatchStream<std::vector<Debt>> watchAll() const { return local_.watchAll(); }
    WatchStream<std::vector<DebtPayment>> watchPayments(const QString& debtId) const
    {
        return local_.watchPayments(debtId);
    }
    QCoro::Task<std::optional<Debt>> getById(QString id) const;
    QCoro::Task<std::optional<Debt>> getByInvoiceRef(QString invoiceRef) const;

    DebtChange saveStep(OutboxWriteScope& scope, const Debt& debt, const QString& newId = {}) const;
    DebtChange addPaymentStep(
        OutboxWriteScope& scope, const QString& debtId, const DebtPayment& payment) const;
    DebtChange removeStep(OutboxWriteScope& scope, const QString& debtId) const;
    DebtChange writeOffStep(OutboxWriteScope& scope, const QString& debtId, const QString& reason,
        const QString& by, const QString& date) const;
    DebtChange requeueStep(OutboxWriteScope& scope, const QString& debtId) const;

private:
    AppDatabase* db_;
    const OfflinePolicyNotifier* policy_;
    LocalDebtRepository local_;
    MicrosClock clock_;
};

} // namespace kivora

#pragma once

#include "core/database/connection.h"
#include "core/database/tables/debt_payments_table.h"
#include "core/database/tables/debts_table.h"
#include "core/database/watch_stream.h"
#include "ledger/models/debt.h"
#include "ledger/models/debt_payment.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kivora {

class DebtDao;

// The debts and debt payments of one business, over DebtDao.
class LocalDebtRepository {
public:
    LocalDebtRepository(DebtDao& dao, QString businessId);

    const QString& businessId() const { return businessId_; }
    DebtDao& dao() const { return *dao_; }

    QCoro::Task<void> upsert(Debt debt, qint64 createdAtMs, qint64 localVersion,
        std::optional<qint64> serverUpdatedAtMs, QString syncStatus) const;
    // Deleted rows included.
    QCoro::Task<std::optional<DebtsTableData>> getRawById(QString id) const;
    QCoro::Task<std::optional<Debt>> getById(QString id) const;
    QCoro::Task<std::optional<Debt>> getByInvoiceRef(QString invoiceRef) const;
    QCoro::Task<void> softDelete(QString id) const;
    QCoro::Task<void> upsertPayment(DebtPayment payment, qint64 createdAtMs, QString debtId) const;
    QCoro::Task<void> markSynced(QString id, qint64 serverTimeMs) const;
    QCoro::Task<void> markPaymentSynced(QString paymentId, qint64 serverTimeMs) const;

    // Live debts by due date (an empty one first).
    WatchStream<std::vector<Debt>> watchAll() const;
    // A debt's live payments, newest date first.
    WatchStream<std::vector<DebtPayment>> watchPayments(const QString& debtId) const;

private:
    DebtDao* dao_;
    QString businessId_;
};

} // namespace kivora

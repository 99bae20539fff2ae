#pragma once

#include "core/sync/business_collection.h"
#include "ledger/models/debt.h"
#include "ledger/models/debt_payment.h"

namespace kivora {

// The business's debts in the cloud: businesses/{businessId}/debts, with their payments below
// each debt.
class RemoteDebtRepository : public BusinessCollection {
public:
    RemoteDebtRepository(CloudDocuments cloud, QString businessId);

    // Set-and-merge of the debt's document with "updatedAt"; the optional keys that the debt
    // no longer carries (a cleared note, an undone write-off) are deleted, which a merge alone
    // would keep.
    void saveInto(WriteBatch& batch, const Debt& debt) const;
    QCoro::Task<qint64> saveAndGetTimestamp(Debt debt) const;
    DocumentReference paymentDocument(const QString& debtId, const QString& paymentId) const;
    void savePaymentInto(
        WriteBatch& batch, const QString& debtId, const DebtPayment& payment) const;
    QCoro::Task<qint64> savePaymentAndGetTimestamp(QString debtId, DebtPayment payment) const;
    void deletePaymentInto(WriteBatch& batch, const QString& debtId, const QString& paymentId) const;
    QCoro::Task<std::vector<RemoteDocument>> fetchUpdatedSince(qint64 sinceMs) const;
};

} // namespace kivora

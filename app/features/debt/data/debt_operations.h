#pragma once

#include "features/debt/data/ledger_context.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kivora {

// The writes of the debt screens. Each is a value the screen keeps while it is open: its
// record ids are drawn once, so a retry after a failure writes once and a retry after a
// success writes nothing. Each checks its right, then writes the debt, the customer's balance
// change and the money in one transaction; failures reach the caller.

// A payment on one debt (the payment sheet): the payment, the raised paid amount, the
// customer's balance, and a deposit (receivable) or withdrawal (payable) on the account.
class DebtPaymentOperation {
public:
    struct Input {
        QString debtId {};
        double amount = 0.0; // whole shillings
        QString accountId {};
        QString accountName {};
        QString note {};
    };

    DebtPaymentOperation();
    // The debt after the payment.
    QCoro::Task<Debt> record(Input input, LedgerContext context);

    const QString& paymentId() const { return paymentId_; }

private:
    QString paymentId_;
    QString cashId_;
    std::optional<Debt> done_ {};
};

// A new debt or an edit (the add-debt sheet), with the customer's balance change.
class DebtSaveOperation {
public:
    DebtSaveOperation();
    // `debt` with an empty id is new. Returns the debt as stored.
    QCoro::Task<Debt> save(Debt debt, LedgerContext context);

    const QString& newId() const { return newId_; }

private:
    QString newId_;
    std::optional<Debt> done_ {};
};

// A write-off: the reason (and a note after " — "), by the signed-in user, dated today; no
// money moves; the customer's balance loses what the debt still counted.
class DebtWriteOffOperation {
public:
    QCoro::Task<Debt> writeOff(QString debtId, QString reason, QString note, LedgerContext context);

private:
    std::optional<Debt> done_ {};
};

// A delete of the debt with its payments; the money they moved stays where it is.
class DebtDeleteOperation {
public:
    QCoro::Task<void> remove(QString debtId, LedgerContext context);

private:
    bool done_ = false;
};

// The write-off reason as stored: the reason, and " — " and the trimmed note when there is one.
QString writeOffReasonText(const QString& reason, const QString& note);

} // namespace kivora

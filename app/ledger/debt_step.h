#pragma once

#include "ledger/models/debt.h"
#include "ledger/models/debt_payment.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kivora {

class Connection;
class DebtDao;
class OutboxWriteScope;

// A debt before and after one write, for the balance rule that follows it. A retry that
// found its write already done has `written` false and no change.
struct DebtChange {
    std::optional<Debt> before {};
    std::optional<Debt> after {};
    bool written = false;
};

// Debts written as steps of a caller's transaction. Each refuses (WriteRefusedException,
// nothing written) an empty business id and amounts that are not finite numbers, and works
// from the stored row: paid amounts rise from it in SQL, and edits and write-offs change only
// their own columns of it.
struct DebtStep {
    // A new debt (empty id: a fresh one) is stored as "pending_create" at version 1 and queued
    // as "create"; an id already stored is a retry and writes nothing. Returns the id.
    static QString addNew(
        OutboxWriteScope& scope, const DebtDao& dao, const QString& businessId, const Debt& debt);
    // A debt the cloud already holds, copied in as "synced" with nothing queued, inside the
    // caller's transaction. A row already stored (pulled meanwhile) stays. Returns whether it
    // was written.
    static bool mirrorCommitted(Connection& c, const DebtDao& dao, const QString& businessId,
        const Debt& debt, qint64 nowMs);

    // A create (empty id, or an id not stored here) or an edit of a stored debt. An edit
    // rewrites the party, type, amount, due date, reference, note and interest terms; the paid
    // amount and the write-off stay as stored, and the status follows what is still owed.
    // `newId` names a new debt (drawn once by the caller); empty: a fresh one.
    static DebtChange save(OutboxWriteScope& scope, const DebtDao& dao,
        const QString& businessId, const Debt& debt, const QString& newId = {});

    // Stores the payment (its id drawn once by the caller; a stored id is a retry and writes
    // nothing) and raises the debt's paid amount by it. A debt left owing less than one
    // shilling (interest fractions; payments are whole shillings) becomes "paid".
    static DebtChange addPayment(OutboxWriteScope& scope, const DebtDao& dao,
        const QString& businessId, const QString& debtId, const DebtPayment& payment);

    // Only the status and the four write-off columns change; a debt written off already is
    // left as it is.
    static DebtChange writeOff(OutboxWriteScope& scope, const DebtDao& dao,
        const QString& businessId, const QString& debtId, const QString& reason,
        const QString& by, const QString& date);

    // The debt and its live payments, marked deleted and queued; a deleted debt is left as it
    // is.
    static DebtChange remove(OutboxWriteScope& scope, const DebtDao& dao,
        const QString& businessId, const QString& debtId);

    // Queues the stored debt again as an update, unchanged.
    static DebtChange requeue(OutboxWriteScope& scope, const DebtDao& dao,
        const QString& businessId, const QString& debtId);

    // The stored live debt of that business, or none.
    static std::optional<Debt> liveDebt(
        Connection& c, const DebtDao& dao, const QString& businessId, const QString& debtId);

    // The local time of the operation's clock reading.
    static QDateTime localTime(const OutboxWriteScope& scope);

    // What is still owed below which a debt counts as paid.
    static constexpr double settledBelow = 1.0;
};

} // namespace kivora

#pragma once

#include "core/database/connection.h"
#include "core/database/tables/debt_payments_table.h"
#include "core/database/tables/debts_table.h"
#include "core/database/watch_stream.h"

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;

// Queries over debts and the payments made against them.
class DebtDao {
public:
    explicit DebtDao(AppDatabase& db);
    DebtDao(const DebtDao&) = delete;
    DebtDao& operator=(const DebtDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const DebtsTableTable& debtsTable() const { return debts_; }
    const DebtPaymentsTableTable& debtPaymentsTable() const { return payments_; }

    void upsert(Connection& c, const DebtsTableCompanion& row) const;
    std::optional<DebtsTableData> getById(Connection& c, const QString& id) const;
    // The open receivable a sale created; written-off and deleted debts never match, and an
    // empty reference matches nothing.
    std::optional<DebtsTableData> getByInvoiceRef(
        Connection& c, const QString& businessId, const QString& invoiceRef) const;
    // With `pushedVersion`, only while the row is not newer than that version (see
    // dao::markSyncedWhere); returns whether the row was marked.
    bool markSynced(Connection& c, const QString& id, qint64 serverTime,
        std::optional<qint64> pushedVersion = std::nullopt) const;
    // The payments stay.
    void softDelete(Connection& c, const QString& id) const;
    // Writes only the holder's columns on that row; returns the rows changed.
    int updateColumns(Connection& c, const QString& id, const DebtsTableCompanion& changes) const;
    // paid_amount = paid_amount + delta in SQL, from the stored row; returns the rows changed.
    int addPaidAmount(Connection& c, const QString& id, double delta) const;
    // A customer's receivables that are live and not written off, by due date as text (an
    // empty one first), then in the order they were recorded. Paid ones included: whether
    // anything is still owed depends on the interest at the moment of asking.
    std::vector<DebtsTableData> openReceivables(
        Connection& c, const QString& businessId, const QString& partyId) const;
    // Live debts by due date; an empty due date sorts first.
    WatchStream<std::vector<DebtsTableData>> watchAll(const QString& businessId) const;

    void upsertPayment(Connection& c, const DebtPaymentsTableCompanion& row) const;
    void markPaymentSynced(Connection& c, const QString& paymentId, qint64 serverTime) const;
    std::optional<DebtPaymentsTableData> getPaymentById(
        Connection& c, const QString& paymentId) const;
    // A debt's live payments, newest date first.
    std::vector<DebtPaymentsTableData> livePayments(Connection& c, const QString& debtId) const;
    // Live payments of one debt, newest date first, whether or not the debt itself is deleted.
    WatchStream<std::vector<DebtPaymentsTableData>> watchPaymentsForDebt(
        const QString& debtId) const;

private:
    AppDatabase& db_;
    const DebtsTableTable& debts_;
    const DebtPaymentsTableTable& payments_;
};

} // namespace kivora

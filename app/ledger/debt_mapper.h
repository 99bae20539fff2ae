#pragma once

#include "core/database/tables/debt_payments_table.h"
#include "core/database/tables/debts_table.h"
#include "ledger/models/debt.h"
#include "ledger/models/debt_payment.h"

#include <optional>

namespace kivora {

// Conversions between a debt's cloud document and its local row.
struct DebtMapper {
    static Debt fromFirestore(const QVariantMap& data, const QString& documentId)
    {
        return Debt::fromFirestore(data, documentId);
    }
    static DebtsTableCompanion toCompanion(const Debt& debt, const QString& businessId,
        qint64 createdAtMs, qint64 localVersion, std::optional<qint64> serverUpdatedAtMs,
        const QString& syncStatus, std::optional<qint64> writeTimeMs = std::nullopt);
    // The record of a row; the sync columns are not part of it.
    static Debt fromRow(const DebtsTableData& row);
    // The record columns of the debts table, for a SELECT that reads only those, and the
    // fields of a row of such a query, read as fromRow reads them.
    static const QString& recordColumns();
    static Debt::Fields fieldsOf(const Row& row);
};

struct DebtPaymentMapper {
    static DebtPayment fromFirestore(const QVariantMap& data, const QString& documentId)
    {
        return DebtPayment::fromFirestore(data, documentId);
    }
    // Every column, as a new "pending_create" row; an empty id gets a new UUID.
    static DebtPaymentsTableCompanion toCompanion(const DebtPayment& payment,
        const QString& businessId, qint64 createdAtMs, const QString& debtId,
        std::optional<qint64> writeTimeMs = std::nullopt);
    static DebtPayment fromRow(const DebtPaymentsTableData& row);
};

} // namespace kivora

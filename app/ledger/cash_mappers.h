#pragma once

#include "core/database/tables/cash_accounts_table.h"
#include "core/database/tables/cash_transactions_table.h"
#include "core/database/tables/daily_reconciliations_table.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/cash_transaction.h"
#include "ledger/models/daily_reconciliation.h"

#include <optional>

namespace kivora {

// Conversions between the cash kinds' cloud documents and their local rows. A "businessId"
// key that writers add to payloads (account ids repeat across businesses) is not read.
struct CashAccountMapper {
    static CashAccount fromFirestore(const QVariantMap& data, const QString& documentId)
    {
        return CashAccount::fromFirestore(data, documentId);
    }
    static CashAccountsTableCompanion toCompanion(const CashAccount& account,
        const QString& businessId, qint64 createdAtMs, qint64 localVersion,
        std::optional<qint64> serverUpdatedAtMs, const QString& syncStatus,
        std::optional<qint64> writeTimeMs = std::nullopt);
    // An empty account number reads as none.
    static CashAccount fromRow(const CashAccountsTableData& row);
};

struct CashTransactionMapper {
    static CashTransaction fromFirestore(const QVariantMap& data, const QString& documentId)
    {
        return CashTransaction::fromFirestore(data, documentId);
    }
    static CashTransactionsTableCompanion toCompanion(const CashTransaction& transaction,
        const QString& businessId, qint64 createdAtMs, std::optional<qint64> serverUpdatedAtMs,
        const QString& syncStatus, std::optional<qint64> writeTimeMs = std::nullopt);
    static CashTransaction fromRow(const CashTransactionsTableData& row);
};

struct ReconciliationMapper {
    static DailyReconciliation fromFirestore(const QVariantMap& data, const QString& documentId)
    {
        return DailyReconciliation::fromFirestore(data, documentId);
    }
    static DailyReconciliationsTableCompanion toCompanion(const DailyReconciliation& reconciliation,
        const QString& businessId, qint64 createdAtMs, std::optional<qint64> serverUpdatedAtMs,
        const QString& syncStatus, std::optional<qint64> writeTimeMs = std::nullopt);
    // is_reconciled 1 reads as true, any other value as false.
    static DailyReconciliation fromRow(const DailyReconciliationsTableData& row);
};

} // namespace kivora

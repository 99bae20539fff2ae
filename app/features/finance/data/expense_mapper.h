#pragma once

#include "core/database/tables/expenses_table.h"
#include "features/finance/domain/models/expense.h"

#include <optional>

namespace kivora {

// Conversions between an expense's cloud document and its local row.
struct ExpenseMapper {
    static Expense fromFirestore(const QVariantMap& data, const QString& documentId)
    {
        return Expense::fromFirestore(data, documentId);
    }
    // An amount text that is not a finite number is stored as 0.
    static ExpensesTableCompanion toCompanion(const Expense& expense, const QString& businessId,
        qint64 createdAtMs, qint64 localVersion, std::optional<qint64> serverUpdatedAtMs,
        const QString& syncStatus, std::optional<qint64> writeTimeMs = std::nullopt);
    // The stored amount as text with two decimals ("1500.00").
    static Expense fromRow(const ExpensesTableData& row);
};

} // namespace kivora

#pragma once

#include "core/database/connection.h"
#include "core/database/tables/expenses_table.h"
#include "core/database/watch_stream.h"
#include "features/finance/domain/models/expense.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace kivora {

class ExpenseDao;

// The local expense rows of one business, over ExpenseDao; the writes are steps on the
// database thread inside a caller's transaction.
class LocalExpenseRepository {
public:
    LocalExpenseRepository(const ExpenseDao& dao, QString businessId);

    const QString& businessId() const { return businessId_; }
    const ExpenseDao& dao() const { return *dao_; }

    void upsert(Connection& c, const Expense& expense, qint64 createdAtMs, qint64 localVersion,
        const QString& syncStatus, qint64 nowMs,
        std::optional<qint64> serverUpdatedAt = std::nullopt) const;
    std::optional<ExpensesTableData> getRawById(Connection& c, const QString& id) const;
    void softDelete(Connection& c, const QString& id) const;
    void markSynced(Connection& c, const QString& id, qint64 serverMs) const;

    // Live expenses of the business, newest created first.
    WatchStream<std::vector<Expense>> watchAll() const;
    // Live expenses dated in the month of `month` (on the business and date index), newest
    // created first; dates that do not read as dates belong to no month.
    WatchStream<std::vector<Expense>> watchMonth(QDate month) const;

private:
    const ExpenseDao* dao_;
    QString businessId_;
};

} // namespace kivora

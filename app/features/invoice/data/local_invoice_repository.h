#pragma once

#include "core/database/connection.h"
#include "core/database/tables/invoices_table.h"
#include "core/database/watch_stream.h"
#include "ledger/models/invoice.h"

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;
class InvoiceDao;

// One business's invoices in the local tables. The Connection& members run on the database
// thread inside a caller's transaction; they open none of their own.
class LocalInvoiceRepository {
public:
    LocalInvoiceRepository(AppDatabase& db, QString businessId);

    const QString& businessId() const { return businessId_; }
    AppDatabase& database() const { return *db_; }
    const InvoiceDao& dao() const;

    // Whatever its business or deleted flag.
    std::optional<InvoicesTableData> getRawById(Connection& c, const QString& id) const;
    std::optional<Invoice> getById(Connection& c, const QString& id) const;
    // The row from the invoice (every column) and its lines replaced. `stored` says whether a
    // row may exist already: a new invoice's lines are only inserted.
    void upsert(Connection& c, const Invoice& invoice, qint64 createdAtMs, qint64 localVersion,
        const QString& syncStatus, std::optional<qint64> serverUpdatedAtMs, qint64 nowMs,
        bool stored = true) const;
    void softDelete(Connection& c, const QString& id) const;

    // The live invoices, newest created first, each with its lines.
    WatchStream<std::vector<Invoice>> watchAll() const;
    // Open invoices due before the moment the stream was built, by due date.
    WatchStream<std::vector<Invoice>> watchOverdue() const;

    // The invoices of the rows, in their order, with their lines read in one query.
    static std::vector<Invoice> hydrate(
        Connection& c, const InvoiceDao& dao, const std::vector<InvoicesTableData>& rows);

private:
    AppDatabase* db_;
    QString businessId_;
};

} // namespace kivora

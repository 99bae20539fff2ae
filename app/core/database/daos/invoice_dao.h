#pragma once

#include "core/database/connection.h"
#include "core/database/tables/invoice_items_table.h"
#include "core/database/tables/invoices_table.h"
#include "core/database/watch_stream.h"

#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;

// The customer's latest billed line of one product: the invoice's date text and the quantity.
struct LastServiceBilling {
    QString date;
    double quantity = 0;
    bool operator==(const LastServiceBilling&) const = default;
};

// What a new save of a stored invoice carries over from its row.
struct InvoiceStoredVersion {
    qint64 localVersion = 0;
    qint64 createdAt = 0;
    std::optional<qint64> serverUpdatedAt {};
};

// Queries over invoices and their lines.
class InvoiceDao {
public:
    explicit InvoiceDao(AppDatabase& db);
    InvoiceDao(const InvoiceDao&) = delete;
    InvoiceDao& operator=(const InvoiceDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const InvoicesTableTable& invoicesTable() const { return invoices_; }
    const InvoiceItemsTableTable& invoiceItemsTable() const { return items_; }

    void upsert(Connection& c, const InvoicesTableCompanion& row) const;
    // Deletes the invoice's lines, then inserts `items` in order. Opens no transaction: callers
    // that must not keep half the lines run it inside theirs.
    void replaceItems(Connection& c, const QString& invoiceId,
        const std::vector<InvoiceItemsTableCompanion>& items) const;
    std::optional<InvoicesTableData> getById(Connection& c, const QString& id) const;
    // Deleted rows included; only the three columns, not the whole row.
    std::optional<InvoiceStoredVersion> storedVersion(Connection& c, const QString& id) const;
    // Storage order.
    std::vector<InvoiceItemsTableData> getItemsForInvoice(
        Connection& c, const QString& invoiceId) const;
    // Invoice numbers are not unique; of several live matches the oldest wins.
    std::optional<InvoicesTableData> getByInvoiceNumber(
        Connection& c, const QString& businessId, const QString& invoiceNumber) const;
    std::optional<LastServiceBilling> getLastServiceBilling(Connection& c,
        const QString& businessId, const QString& customerId, const QString& productId) const;
    // With `pushedVersion`, only while the row is not newer than that version (see
    // dao::markSyncedWhere); returns whether the row was marked.
    bool markSynced(Connection& c, const QString& id, qint64 serverTime,
        std::optional<qint64> pushedVersion = std::nullopt) const;
    // Only the status changes; updated_at stays.
    void markConflict(Connection& c, const QString& id) const;
    // Mirrors a return already committed in the cloud: the sync state stays.
    void applyCommittedReturn(Connection& c, const QString& id, const QString& creditNoteNumber,
        double returnedAmount) const;
    // The lines stay.
    void softDelete(Connection& c, const QString& id) const;

    WatchStream<std::vector<InvoicesTableData>> watchAll(const QString& businessId) const;
    // Open invoices whose due moment lies before the stream's creation, by due date.
    WatchStream<std::vector<InvoicesTableData>> watchOverdue(const QString& businessId) const;

private:
    AppDatabase& db_;
    const InvoicesTableTable& invoices_;
    const InvoiceItemsTableTable& items_;
};

} // namespace kivora

#pragma once

#include "core/database/tables/invoice_items_table.h"
#include "core/database/tables/invoices_table.h"
#include "ledger/models/invoice.h"

#include <optional>
#include <vector>

namespace kivora {

// Conversions between the invoice's cloud document and its local rows.
struct InvoiceMapper {
    static Invoice fromFirestore(const QVariantMap& data, const QString& documentId)
    {
        return Invoice::fromFirestore(data, documentId);
    }
    // Every column of the invoices row; the write time is the clock unless given.
    static InvoicesTableCompanion toCompanion(const Invoice& invoice, const QString& businessId,
        qint64 createdAtMs, qint64 localVersion, std::optional<qint64> serverUpdatedAtMs,
        const QString& syncStatus, std::optional<qint64> writeTimeMs = std::nullopt);
    // The invoice's lines in order, with ids made from the invoice id and the line's place.
    static std::vector<InvoiceItemsTableCompanion> itemCompanions(const Invoice& invoice);
    // The invoice of a stored row and its lines in the order given; the creation and change
    // times as local ISO-8601 texts.
    static Invoice fromRow(
        const InvoicesTableData& row, const std::vector<InvoiceItemsTableData>& items);
    // A free-text line takes the row's own id; the base price is not stored (0).
    static InvoiceItem itemFromRow(const InvoiceItemsTableData& row);
};

} // namespace kivora

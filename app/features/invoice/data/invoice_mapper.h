#pragma once

#include "core/database/tables/invoice_items_table.h"
#include "core/database/tables/invoices_table.h"
#include "features/invoice/domain/models/invoice.h"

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
};

} // namespace kivora

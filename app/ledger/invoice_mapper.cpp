/*
 * Translates between the invoice model and its two tables, one row for the invoice and one for
 * each line. Writing takes the sync details from the caller, since the model does not hold them,
 * and reading leaves them out again. A caller that reads an invoice and writes it back must
 * therefore supply the business, version and sync status anew. No database access happens here.
 */
#include "ledger/invoice_mapper.h"

#include "core/utils/money.h"

#include <QDateTime>

#include <cmath>

namespace kivora {

InvoicesTableCompanion InvoiceMapper::toCompanion(const Invoice& invoice,
    const QString& businessId, qint64 createdAtMs, qint64 localVersion,
    std::optional<qint64> serverUpdatedAtMs, const QString& syncStatus,
    std::optional<qint64> writeTimeMs)
{
    const Invoice::Fields& f = invoice.fields();
    InvoicesTableCompanion c;
    c.id = f.id;
    c.businessId = businessId;
    c.customerId = f.customerId;
    c.customerName = f.customerName;
    c.customerPhone = f.customerPhone;
    c.invoiceNumber = f.invoiceNumber;
    c.date = f.date;
    c.dueDate = f.dueDate;
    c.status = f.status;
    c.docType = f.type;
    // Amounts that are not finite are replaced before they reach the row.
    c.subtotal = Money::finiteOr(f.subtotal);
    c.discountAmount = Money::finiteOr(f.discountAmount);
    c.tax = Money::finiteOr(f.tax);
    c.total = Money::finiteOr(f.total);
    c.amountPaid = Money::finiteOr(f.amountPaid);
    c.paymentMethod = f.paymentMethod;
    c.paymentAccountId = f.paymentAccountId;
    c.note = f.note;
    c.createdBy = f.createdBy;
    c.hasReturn = qint64(f.hasReturn ? 1 : 0);
    c.returnedAmount = Money::finiteOr(f.returnedAmount);
    c.creditNoteNumber = f.creditNoteNumber;
    // The creation time comes from the argument, not from the invoice's own `createdAt` text, so a
    // caller rewriting a stored invoice has to pass the stored time to keep it.
    c.createdAt = createdAtMs;
    c.updatedAt = writeTimeMs.value_or(QDateTime::currentMSecsSinceEpoch());
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.localVersion = localVersion;
    // The row is always written as live, so this conversion cannot be used to mark an invoice
    // deleted.
    c.isDeleted = qint64(0);
    return c;
}

std::vector<InvoiceItemsTableCompanion> InvoiceMapper::itemCompanions(const Invoice& invoice)
{
    std::vector<InvoiceItemsTableCompanion> rows;
    int place = 0;
    for (const InvoiceItem& item : invoice.items()) {
        InvoiceItemsTableCompanion c;
        // Places count from 0, so invoice "A7" has lines "A7_0" and "A7_1". The id belongs to the
        // place and not to the product: reordering the lines gives the same ids to different
        // items.
        c.id = invoice.id() + QLatin1Char('_') + QString::number(place++);
        c.invoiceId = invoice.id();
        c.name = item.name();
        c.description = item.description();
        c.quantity = Money::finiteOr(item.quantity());
        c.unitPrice = Money::finiteOr(item.unitPrice());
        c.total = Money::finiteOr(item.total());
        c.productId = item.id();
        // An unknown cost leaves the column unset instead of 0, which would read as goods that
        // cost nothing. InvoiceLineCosts looks for lines in this state.
        if (item.unitCost() && std::isfinite(*item.unitCost()))
            c.unitCost = item.unitCost();
        rows.push_back(std::move(c));
    }
    return rows;
}

Invoice InvoiceMapper::fromRow(
    const InvoicesTableData& row, const std::vector<InvoiceItemsTableData>& items)
{
    Invoice::Fields f;
    f.id = row.id;
    f.customerId = row.customerId;
    f.customerName = row.customerName;
    f.customerPhone = row.customerPhone;
    f.invoiceNumber = row.invoiceNumber;
    f.date = row.date;
    f.dueDate = row.dueDate;
    f.status = row.status;
    f.type = row.docType;
    f.subtotal = row.subtotal;
    f.discountAmount = row.discountAmount;
    f.tax = row.tax;
    f.total = row.total;
    f.amountPaid = row.amountPaid;
    f.paymentMethod = row.paymentMethod;
    f.paymentAccountId = row.paymentAccountId;
    f.note = row.note;
    f.createdBy = row.createdBy;
    // Stored milliseconds become local time with the milliseconds kept; the text carries no zone
    // offset, so it has to be read back as local time.
    f.createdAt = QDateTime::fromMSecsSinceEpoch(row.createdAt).toString(Qt::ISODateWithMs);
    f.updatedAt = QDateTime::fromMSecsSinceEpoch(row.updatedAt).toString(Qt::ISODateWithMs);
    f.hasReturn = row.hasReturn != 0;
    f.returnedAmount = row.returnedAmount;
    f.creditNoteNumber = row.creditNoteNumber;
    f.items.reserve(qsizetype(items.size()));
    // Lines are taken as they come and not sorted, so the caller must pass them in their order on
    // the invoice.
    for (const InvoiceItemsTableData& item : items)
        f.items.append(itemFromRow(item));
    return Invoice(std::move(f));
}

InvoiceItem InvoiceMapper::itemFromRow(const InvoiceItemsTableData& row)
{
    InvoiceItem::Fields f;
    // The product id is preferred because the line's id is what links it to its stock item.
    f.id = row.productId.isEmpty() ? row.id : row.productId;
    f.name = row.name;
    f.description = row.description;
    f.quantity = row.quantity;
    f.unitPrice = row.unitPrice;
    f.total = row.total;
    f.basePrice = 0.0;
    f.unitCost = row.unitCost;
    return InvoiceItem(std::move(f));
}

} // namespace kivora

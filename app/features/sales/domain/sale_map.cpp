/*
 * Flattens an invoice into the keyed sale map that sales code reads, carrying several values under
 * more than one key. Amounts pass through Money::finiteOr first, so a NaN or infinite figure is
 * not copied into the map as it stands.
 */
#include "features/sales/domain/sale_map.h"

#include "core/utils/money.h"

namespace kivora {

OrderedMap SaleMap::fromInvoice(const Invoice& invoice)
{
    const double tax = Money::finiteOr(invoice.tax());
    const double total = Money::finiteOr(invoice.total());
    QVariantList items;
    items.reserve(invoice.items().size());
    // Each item goes in as its Firestore form turned into a variant, so the item keys are those of
    // InvoiceItem::toFirestore().
    for (const InvoiceItem& item : invoice.items())
        items.append(item.toFirestore().toVariant());
    // Readers may use either name of a repeated value, so the copies must stay equal: status and
    // paymentStatus, tax and vatAmount, note and notes, and the three keys of the total.
    return OrderedMap {
        { "id", invoice.id() },
        { "customerId", invoice.customerId() },
        { "customerName", invoice.customerName() },
        { "customerPhone", invoice.customerPhone() },
        { "invoiceNumber", invoice.invoiceNumber() },
        { "date", invoice.date() },
        { "dueDate", invoice.dueDate() },
        { "status", invoice.status() },
        { "paymentStatus", invoice.status() },
        { "type", invoice.type() },
        { "subtotal", Money::finiteOr(invoice.subtotal()) },
        { "discountAmount", Money::finiteOr(invoice.discountAmount()) },
        { "tax", tax },
        { "vatAmount", tax },
        { "total", total },
        { "totalAmount", total },
        { "amount", total },
        { "amountPaid", Money::finiteOr(invoice.amountPaid()) },
        { "paymentMethod", invoice.paymentMethod() },
        { "paymentAccountId", invoice.paymentAccountId() },
        { "items", items },
        { "note", invoice.note() },
        { "notes", invoice.note() },
        { "createdBy", invoice.createdBy() },
        { "createdAt", invoice.createdAt() },
        { "updatedAt", invoice.updatedAt() },
        { "hasReturn", invoice.hasReturn() },
        { "returnedAmount", Money::finiteOr(invoice.returnedAmount()) },
        { "creditNoteNumber", invoice.creditNoteNumber() },
    };
}

} // namespace kivora

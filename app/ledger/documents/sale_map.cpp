/*
 * Flattens an invoice into one ordered map, computing nothing beyond replacing amounts that are
 * not finite. Several values go in under more than one key, because the readers of these maps look
 * under different names; the copies must stay equal.
 */
#include "ledger/documents/sale_map.h"

#include "core/utils/money.h"

namespace kivora {

using namespace Qt::Literals::StringLiterals;

OrderedMap SaleMap::fromInvoice(const Invoice& invoice)
{
    // Tax and total are cleaned once and reused, so "tax" and "vatAmount", and likewise the three
    // total keys, cannot differ.
    const double tax = Money::finiteOr(invoice.tax());
    const double total = Money::finiteOr(invoice.total());
    QVariantList items;
    items.reserve(invoice.items().size());
    for (const InvoiceItem& item : invoice.items())
        items.append(item.toFirestore().toVariant());
    // The total stays gross, with the returned amount beside it. readInvoiceTotal does the
    // subtraction: 10000 with 2500 returned reads as 7500, and netting it here as well would take
    // the return off twice.
    return OrderedMap {
        { u"id"_s, invoice.id() },
        { u"customerId"_s, invoice.customerId() },
        { u"customerName"_s, invoice.customerName() },
        { u"customerPhone"_s, invoice.customerPhone() },
        { u"invoiceNumber"_s, invoice.invoiceNumber() },
        { u"date"_s, invoice.date() },
        { u"dueDate"_s, invoice.dueDate() },
        { u"status"_s, invoice.status() },
        { u"paymentStatus"_s, invoice.status() },
        { u"type"_s, invoice.type() },
        { u"subtotal"_s, Money::finiteOr(invoice.subtotal()) },
        { u"discountAmount"_s, Money::finiteOr(invoice.discountAmount()) },
        { u"tax"_s, tax },
        { u"vatAmount"_s, tax },
        { u"total"_s, total },
        { u"totalAmount"_s, total },
        { u"amount"_s, total },
        { u"amountPaid"_s, Money::finiteOr(invoice.amountPaid()) },
        { u"paymentMethod"_s, invoice.paymentMethod() },
        { u"paymentAccountId"_s, invoice.paymentAccountId() },
        { u"items"_s, items },
        { u"note"_s, invoice.note() },
        { u"notes"_s, invoice.note() },
        { u"createdBy"_s, invoice.createdBy() },
        { u"createdAt"_s, invoice.createdAt() },
        { u"updatedAt"_s, invoice.updatedAt() },
        { u"hasReturn"_s, invoice.hasReturn() },
        { u"returnedAmount"_s, Money::finiteOr(invoice.returnedAmount()) },
        { u"creditNoteNumber"_s, invoice.creditNoteNumber() },
    };
}

} // namespace kivora

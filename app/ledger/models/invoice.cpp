/*
 * Turns sale documents from the cloud into Invoice values and back. Reading tries several keys for
 * some values, because writers name them differently, and hands each line map to InvoiceItem.
 * Writing repeats the tax and the total under their alias keys, so a reader that knows just one of
 * them still finds the amount. The id comes from the document's name and stays out of the map. A
 * changed invoice is a new value made through copyWith.
 */
#include "ledger/models/invoice.h"

#include "core/utils/cloud_value.h"
#include "core/utils/document_format_error.h"
#include "core/utils/money.h"
#include "ledger/models/invoice_document_values.h"

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// A non-empty list under "items" wins. When that key is missing, empty or of another type,
// "lineItems" is tried instead, and if it is absent too the invoice simply has no lines.
QList<InvoiceItem> readLines(const QVariantMap& data)
{
    QVariant lines = data.value(QStringLiteral("items"));
    if (!CloudValue::isList(lines) || CloudValue::toList(lines).isEmpty()) {
        lines = data.value(QStringLiteral("lineItems"));
        if (!CloudValue::isPresent(lines))
            return {};
        if (!CloudValue::isList(lines))
            throw DocumentFormatError(QStringLiteral("lineItems"), QStringLiteral("a list"));
    }
    QList<InvoiceItem> out;
    // Entries that are not maps are skipped, so the result can be shorter than the stored list.
    for (const QVariant& line : CloudValue::toList(lines))
        if (CloudValue::isMap(line))
            out.append(InvoiceItem::fromFirestore(CloudValue::toMap(line)));
    return out;
}

} // namespace

Invoice::Invoice(Fields fields)
    : f_(std::move(fields))
{
}

Invoice Invoice::fromFirestore(const QVariantMap& data, const QString& documentId)
{
    using D = InvoiceDocumentValues;
    using V = CloudValue;
    Fields f;
    f.items = readLines(data);
    // The order of the keys matters: a document with total 900 and amount 1000 reads as 900.
    f.total = D::readNum(D::firstPresent(data, { "total", "totalAmount", "amount" }));
    f.customerId = V::textOf(data, { "customerId" });
    f.customerName = V::textOf(data, { "customerName" });
    f.customerPhone = V::textOf(data, { "customerPhone" });
    f.invoiceNumber = V::textOf(data, { "invoiceNumber" });
    // A document without a date of its own is dated by its creation time. The due date below has
    // no such fallback and stays empty.
    f.date = D::readDate(D::firstPresent(data, { "date", "invoiceDate", "createdAt" }));
    f.dueDate = D::readDate(data.value(QStringLiteral("dueDate")));
    f.status = V::textOf(data, { "status" }, InvoiceStatus::pending);
    f.type = V::textOf(data, { "type" }, InvoiceDocType::invoice);
    f.subtotal = D::readNum(data.value(QStringLiteral("subtotal")));
    f.discountAmount = D::readNum(data.value(QStringLiteral("discountAmount")));
    f.amountPaid = D::readNum(data.value(QStringLiteral("amountPaid")));
    f.tax = D::readNum(D::firstPresent(data, { "tax", "vatAmount" }));
    f.paymentMethod = V::textOf(data, { "paymentMethod" });
    f.paymentAccountId = V::textOf(data, { "paymentAccountId" });
    f.createdBy = V::textOf(data, { "createdBy" });
    f.note = V::textOf(data, { "note", "notes" });
    f.createdAt = D::readDate(data.value(QStringLiteral("createdAt")));
    f.updatedAt = D::readDate(data.value(QStringLiteral("updatedAt")));
    f.hasReturn = V::strictBool(data, "hasReturn", false);
    f.returnedAmount = D::readNum(data.value(QStringLiteral("returnedAmount")));
    f.creditNoteNumber = V::textOf(data, { "creditNoteNumber" });
    f.id = documentId;
    return Invoice(std::move(f));
}

OrderedMap Invoice::toFirestore() const
{
    // Tax and total are made finite once here, so their alias keys below cannot differ from each
    // other.
    const double tax = Money::finiteOr(f_.tax);
    const double total = Money::finiteOr(f_.total);
    OrderedMap map {
        { u"customerId"_s, f_.customerId },
        { u"customerName"_s, f_.customerName },
        { u"customerPhone"_s, f_.customerPhone },
        { u"invoiceNumber"_s, f_.invoiceNumber },
        { u"date"_s, f_.date },
        { u"dueDate"_s, f_.dueDate },
        { u"status"_s, f_.status },
        { u"type"_s, f_.type },
        { u"subtotal"_s, Money::finiteOr(f_.subtotal) },
        { u"discountAmount"_s, Money::finiteOr(f_.discountAmount) },
        { u"tax"_s, tax },
        { u"vatAmount"_s, tax },
        { u"total"_s, total },
        { u"totalAmount"_s, total },
        { u"amount"_s, total },
        { u"amountPaid"_s, Money::finiteOr(f_.amountPaid) },
        { u"paymentMethod"_s, f_.paymentMethod },
    };
    // An empty account id is left out, unlike the customer and payment method texts above, which
    // are written even when empty.
    if (!f_.paymentAccountId.isEmpty())
        map.insert(QStringLiteral("paymentAccountId"), f_.paymentAccountId);
    QVariantList lines;
    lines.reserve(f_.items.size());
    for (const InvoiceItem& item : f_.items)
        lines.append(item.toFirestore().toVariant());
    map.insert(QStringLiteral("items"), lines);
    map.insert(QStringLiteral("note"), f_.note);
    if (!f_.createdBy.isEmpty())
        map.insert(QStringLiteral("createdBy"), f_.createdBy);
    map.insert(QStringLiteral("createdAt"), f_.createdAt);
    map.insert(QStringLiteral("updatedAt"), f_.updatedAt);
    // The return fields travel as a group: unless hasReturn is set, neither the returned amount
    // nor the credit note number reaches the document.
    if (f_.hasReturn) {
        map.insert(QStringLiteral("hasReturn"), true);
        map.insert(QStringLiteral("returnedAmount"), Money::finiteOr(f_.returnedAmount));
        if (!f_.creditNoteNumber.isEmpty())
            map.insert(QStringLiteral("creditNoteNumber"), f_.creditNoteNumber);
    }
    return map;
}

// Starts from all current fields and replaces those whose optional holds a value. An empty text
// still counts as a value, so passing an empty paymentAccountId clears the account, while leaving
// it unset keeps the old one. Nothing is recalculated: a new amountPaid leaves the status alone
// unless that is passed too.
Invoice Invoice::copyWith(const Changes& changes) const
{
    Fields f = f_;
    if (changes.id)
        f.id = *changes.id;
    if (changes.status)
        f.status = *changes.status;
    if (changes.type)
        f.type = *changes.type;
    if (changes.amountPaid)
        f.amountPaid = *changes.amountPaid;
    if (changes.paymentMethod)
        f.paymentMethod = *changes.paymentMethod;
    if (changes.paymentAccountId)
        f.paymentAccountId = *changes.paymentAccountId;
    if (changes.updatedAt)
        f.updatedAt = *changes.updatedAt;
    return Invoice(std::move(f));
}

} // namespace kivora

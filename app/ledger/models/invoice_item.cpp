/*
 * Converts one sale line between its cloud map and an InvoiceItem, filling in what older or
 * differing writers leave out. Defaults depend on whether a key is present, not on its value, so a
 * stored 0 stays 0.
 */
#include "ledger/models/invoice_item.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "ledger/models/invoice_document_values.h"

#include <cmath>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

InvoiceItem::InvoiceItem(Fields fields)
    : f_(std::move(fields))
{
}

InvoiceItem InvoiceItem::fromFirestore(const QVariantMap& line)
{
    using D = InvoiceDocumentValues;
    Fields f;
    const QVariant quantity = D::firstPresent(line, { "quantity", "qty" });
    // A line without a quantity counts as one piece, but a stored quantity of 0 is kept.
    f.quantity = CloudValue::isPresent(quantity) ? D::readNum(quantity) : 1.0;
    f.unitPrice = D::readNum(line.value(QStringLiteral("unitPrice")));
    const QVariant total = D::firstPresent(line, { "total", "lineTotal" });
    // Needs quantity and unit price to be read first: quantity 3 at 500 without a stored total
    // gives 1500, while a stored total of 1400 is kept as it is.
    f.total = CloudValue::isPresent(total) ? D::readNum(total) : f.quantity * f.unitPrice;
    f.id = CloudValue::textOf(line, { "id", "productId", "inventoryItemId" });
    f.name = CloudValue::textOf(line, { "name", "productName" });
    f.description = CloudValue::textOf(line, { "description" });
    f.basePrice = D::readNum(line.value(QStringLiteral("basePrice")));
    const QVariant cost = line.value(QStringLiteral("costPrice"));
    if (CloudValue::isPresent(cost)) {
        const double value = D::readNum(cost);
        // A cost of 0 is a known cost and is kept. A negative or non-finite one leaves unitCost
        // unset, the same as no cost recorded.
        if (std::isfinite(value) && value >= 0.0)
            f.unitCost = value;
    }
    return InvoiceItem(std::move(f));
}

OrderedMap InvoiceItem::toFirestore() const
{
    const double quantity = Money::finiteOr(f_.quantity);
    OrderedMap map {
        { u"id"_s, f_.id },
        { u"productId"_s, f_.id },
        { u"name"_s, f_.name },
        { u"description"_s, f_.description },
        { u"quantity"_s, quantity },
        { u"qty"_s, quantity },
        { u"unitPrice"_s, Money::finiteOr(f_.unitPrice) },
        { u"total"_s, Money::finiteOr(f_.total) },
    };
    // Written only above 0, since 0 means that no catalogue price was recorded.
    if (Money::finiteOr(f_.basePrice) > 0)
        map.insert(QStringLiteral("basePrice"), Money::finiteOr(f_.basePrice));
    if (f_.unitCost)
        map.insert(QStringLiteral("costPrice"), Money::finiteOr(*f_.unitCost));
    return map;
}

} // namespace kivora

/*
 * Turns a stored sale map into the texts, lines and flags of a sale's info view. SaleInfoLogic::of
 * reads the status and the overdue state first, since the chip, the open balance and the right to
 * mark the sale paid depend on them. Missing values become a dash, a default label or an empty
 * text, so the view need not look into the map. The result is a snapshot: overdue is judged
 * against the time passed in.
 */
#include "features/sales/presentation/widgets/sale_info_logic.h"

#include "core/services/localization_service.h"
#include "core/session/permission_service.h"
#include "core/utils/cloud_value.h"
#include "features/sales/domain/sales_history.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/documents/sales_formats.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// An absent value becomes an empty text, so the callers test for isEmpty before they fall back to
// something else.
QString textOf(const QVariant& value)
{
    return CloudValue::isPresent(value) ? CloudValue::text(value) : QString();
}

// A key counts as found when it is in the map, whatever its value: a null productName still wins
// over a filled name. The fallback is used only when none of the keys exists.
QVariant firstOf(const QVariantMap& m, std::initializer_list<QString> keys, QVariant fallback = {})
{
    for (const QString& k : keys)
        if (m.contains(k))
            return m.value(k);
    return fallback;
}

QString tzs(double amount)
{
    return u"TZS "_s + SalesFormats::sNum(amount);
}

QString methodLabel(const QString& stored)
{
    // Stored by several roads, in several cases ("CASH", "mpesa").
    const QString method = stored.trimmed().toLower();
    if (method == u"cash"_s)
        return tr2("Cash", "Taslimu");
    if (method == u"mpesa"_s || method == u"m-pesa"_s)
        return u"M-Pesa"_s;
    if (method == u"bank_transfer"_s || method == u"bank"_s)
        return tr2("Bank Transfer", "Uhamisho wa Benki");
    if (method == u"card"_s)
        return tr2("Card", "Kadi");
    if (method == u"credit"_s)
        return tr2("On Account", "Mkopo");
    // An unknown method is shown exactly as stored, not in the trimmed lower case used for
    // comparing.
    return stored;
}

} // namespace

SaleInfoLogic SaleInfoLogic::of(
    const QVariantMap& sale, const PermissionService& rights, const QDateTime& now)
{
    SaleInfoLogic s;
    // The SalesHistory calls take an OrderedMap; the copy has its keys in sorted order, as a
    // QVariantMap iterates that way.
    const OrderedMap ordered = [&] {
        OrderedMap m;
        for (auto it = sale.cbegin(); it != sale.cend(); ++it)
            m.insert(it.key(), it.value());
        return m;
    }();
    s.number = textOf(sale.value(u"invoiceNumber"_s));
    if (s.number.isEmpty())
        s.number = textOf(sale.value(u"id"_s));
    if (s.number.isEmpty())
        s.number = u"—"_s;
    // Trimmed before the test, so a name of spaces alone also becomes the walk-in label.
    s.customer = textOf(sale.value(u"customerName"_s)).trimmed();
    if (s.customer.isEmpty())
        s.customer = tr2("Walk-in", "Mteja wa Njiani");
    s.quotation = textOf(sale.value(u"type"_s)).toLower() == u"quotation"_s;
    s.status = SalesHistory::normalizeStatus(ordered);
    s.overdue = SalesHistory::isOverdue(ordered, now);

    // The first match wins. Overdue comes before the status, so a partly paid sale past its time
    // shows Overdue, and a quotation gets its own chip only when no earlier status applies.
    if (s.overdue)
        s.chip = Chip::overdue, s.chipLabel = tr2("Overdue", "Imechelewa");
    else if (s.status == u"paid"_s)
        s.chip = Chip::paid, s.chipLabel = tr2("Paid", "Imelipwa");
    else if (s.status == u"partial"_s)
        s.chip = Chip::partial, s.chipLabel = tr2("Partial", "Nusu");
    else if (s.status == u"draft"_s)
        s.chip = Chip::draft, s.chipLabel = tr2("Draft", "Rasimu");
    else if (s.status == u"cancelled"_s)
        s.chip = Chip::cancelled, s.chipLabel = tr2("Cancelled", "Imefutwa");
    else if (s.quotation)
        s.chip = Chip::quotation, s.chipLabel = tr2("Quotation", "Nukuu");
    else
        s.chip = Chip::sent, s.chipLabel = tr2("Sent", "Imetumwa");

    if (const auto d = readSaleDate(sale))
        s.date = SalesFormats::fmtDate(d);
    if (const auto d = readTimestamp(sale.value(u"dueDate"_s)))
        s.due = tr2("Due", "Mwisho") + u": "_s + SalesFormats::fmtDate(d);

    s.total = readInvoiceTotal(sale);
    s.paid = parseNumericAmount(sale.value(u"amountPaid"_s));
    // With a total of 50000, a payment of 20000 leaves 30000, while 60000 leaves 0 instead of a
    // negative balance. A negative payment cannot raise the balance above the total.
    s.outstanding = std::clamp(s.total - s.paid, 0.0, s.total);
    s.totalText = tzs(s.total);
    // Settled hides the balance text here and blocks canMarkPaid below. A cancelled sale counts as
    // settled even with an amount still open; a draft does not.
    const bool settled = s.status == u"paid"_s || s.status == u"cancelled"_s;
    if (!settled && s.outstanding > 0)
        s.outstandingText = tr2("Due", "Baki") + u": "_s + tzs(s.outstanding);

    QVariantList raw;
    const QVariant lineItems = sale.value(u"lineItems"_s);
    // An empty lineItems list does not count, so the lines can still come from items.
    const bool fromLineItems = CloudValue::isList(lineItems) && !CloudValue::toList(lineItems).isEmpty();
    if (fromLineItems)
        raw = CloudValue::toList(lineItems);
    else if (CloudValue::isList(sale.value(u"items"_s)))
        raw = CloudValue::toList(sale.value(u"items"_s));
    for (const QVariant& entry : std::as_const(raw)) {
        if (!CloudValue::isMap(entry))
            continue;
        const QVariantMap m = CloudValue::toMap(entry);
        Line line;
        line.name = textOf(firstOf(m, { u"productName"_s, u"name"_s }));
        if (line.name.isEmpty())
            line.name = u"—"_s;
        // A line without either quantity key counts as one piece. The quantity appears only in the
        // detail, which stays empty without a unit price above 0.
        const QVariant qty = firstOf(m, { u"qty"_s, u"quantity"_s }, 1);
        const double unit = parseNumericAmount(m.value(u"unitPrice"_s));
        if (unit > 0)
            line.detail = u"×"_s + CloudValue::text(qty) + u" · "_s + tzs(unit) + u' '
                + tr2("each", "kila");
        // The line total is read as stored, not worked out from quantity and unit price.
        line.total = tzs(parseNumericAmount(firstOf(m, { u"lineTotal"_s, u"total"_s })));
        s.lines.append(line);
    }

    const double subtotal = parseNumericAmount(sale.value(u"subtotal"_s));
    const double discount = parseNumericAmount(sale.value(u"discountAmount"_s));
    const double vat = parseNumericAmount(sale.value(u"vatAmount"_s));
    // Without a discount or VAT the summary stays empty, as a subtotal alone would add nothing to
    // the total. A subtotal that is missing or 0 is replaced by the total.
    if (discount > 0 || vat > 0) {
        s.summary.append({ tr2("Subtotal", "Jumla Ndogo"), tzs(subtotal > 0 ? subtotal : s.total) });
        if (discount > 0)
            s.summary.append({ tr2("Discount", "Punguzo"), u"-"_s + tzs(discount) });
        if (vat > 0)
            s.summary.append({ u"VAT (18%)"_s, tzs(vat) });
    }

    const QString method = textOf(sale.value(u"paymentMethod"_s));
    if (!method.isEmpty()) {
        s.method = methodLabel(method);
        // The reference is added to the label whatever the method is, but a sale without a method
        // does not show it.
        const QString ref = textOf(sale.value(u"mpesaRef"_s));
        if (!ref.isEmpty())
            s.method += u' ' + ref;
    }
    s.notes = textOf(sale.value(u"notes"_s));
    // A quotation takes no payment: the settlement refuses it, so it is not offered.
    s.canMarkPaid = (rights.canCreateSale() || rights.canEditSale()) && rights.canRecordPayments()
        && !settled && !s.quotation;
    return s;
}

QString SaleInfoLogic::settleMethod(const QVariantMap& sale)
{
    const QString method = textOf(sale.value(u"paymentMethod"_s));
    // Credit means the sale went on account and names no way of paying, so settling it starts from
    // cash, as it does when no method is stored.
    return method.isEmpty() || method == u"credit"_s ? u"cash"_s : method;
}

} // namespace kivora

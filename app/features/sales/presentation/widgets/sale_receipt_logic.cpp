/*
 * Turns the loosely typed map of a saved sale into the finished texts of a paper receipt.
 * PaperReceipt::of() reads the amounts first, then the heading fields, the item rows and the
 * totals, with small helpers supplying fallbacks for absent values. It keeps no state and takes
 * the present time as an argument, so the result depends on its inputs and the current language.
 */
#include "features/sales/presentation/widgets/sale_receipt_logic.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/documents/sales_formats.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// The choice rests on the key being there, not on its value: a first key holding null still wins
// over a filled second one.
QVariant either(const QVariantMap& map, const QString& first, const QString& second)
{
    return map.contains(first) ? map.value(first) : map.value(second);
}

QString textOf(const QVariant& value)
{
    return CloudValue::isPresent(value) ? CloudValue::text(value) : QString();
}

// An absent status counts as paid, while a status outside the three known ones, such as "draft",
// is stamped as saved.
QString stampOf(const QVariant& status)
{
    const QString s = CloudValue::isPresent(status) ? CloudValue::text(status) : u"paid"_s;
    if (s == "paid"_L1)
        return tr2("PAID", "IMELIPWA");
    if (s == "partial"_L1)
        return tr2("PART PAID", "SEHEMU");
    if (s == "unpaid"_L1)
        return tr2("CREDIT", "MKOPO");
    return tr2("SAVED", "IMEHIFADHIWA");
}

// Tries a real date-time value, then ISO text such as "2025-03-05T14:07:00", then falls back to
// now. Text that does not parse also ends at now.
QDateTime timeOf(const QVariant& value, const QDateTime& now)
{
    if (value.metaType() == QMetaType::fromType<QDateTime>() && value.toDateTime().isValid())
        return value.toDateTime();
    if (CloudValue::isPresent(value)) {
        const QDateTime parsed = QDateTime::fromString(CloudValue::text(value), Qt::ISODateWithMs);
        if (parsed.isValid())
            return parsed;
    }
    return now;
}

} // namespace

QString PaperReceipt::amountText(double amount)
{
    return (amount < 0 ? u"-"_s : QString()) + u"TSh "_s + SalesFormats::sNum(std::abs(amount));
}

QString PaperReceipt::quantityText(double quantity)
{
    if (quantity == std::floor(quantity))
        return Money::fixed(quantity, 0);
    return Money::fixed(quantity, 1);
}

PaperReceipt PaperReceipt::of(const QVariantMap& m, const QDateTime& now)
{
    PaperReceipt r;
    const double total = parseNumericAmount(m.value(u"amount"_s));
    const double paid = parseNumericAmount(m.value(u"amountPaid"_s));
    const double subtotal = parseNumericAmount(m.value(u"subtotal"_s));
    const double discount = parseNumericAmount(m.value(u"discountAmount"_s));
    const double vat = parseNumericAmount(m.value(u"vatAmount"_s));
    // The upper bound is raised to at least 0 because std::clamp needs low <= high. A total of
    // 10,000 with 4,000 paid leaves 6,000; 12,000 paid leaves 0, not a negative balance.
    const double balance = std::clamp(total - paid, 0.0, std::max(0.0, total));

    r.number = textOf(m.value(u"invoiceNumber"_s));
    r.date = timeOf(m.value(u"createdAt"_s), now).toString(u"dd/MM/yyyy  HH:mm"_s);
    r.customer = textOf(m.value(u"customerName"_s)).trimmed();
    if (r.customer.isEmpty())
        r.customer = tr2("Walk-in customer", "Mteja wa kawaida");
    r.stamp = stampOf(m.value(u"status"_s));

    const QVariant items = m.value(u"items"_s);
    if (CloudValue::isList(items)) {
        for (const QVariant& v : CloudValue::toList(items)) {
            if (!CloudValue::isMap(v))
                continue;
            const QVariantMap item = CloudValue::toMap(v);
            Item row;
            row.name = textOf(either(item, u"name"_s, u"productName"_s));
            // The dash stands for two missing keys; a name that is present but blank stays blank.
            if (!item.contains(u"name"_s) && !item.contains(u"productName"_s))
                row.name = u"-"_s;
            const QVariant q = either(item, u"qty"_s, u"quantity"_s);
            // A missing quantity means one piece, but a stored 0 stays 0.
            const double qty = CloudValue::isPresent(q) ? parseNumericAmount(q) : 1.0;
            const double unit = parseNumericAmount(item.value(u"unitPrice"_s));
            double line = parseNumericAmount(either(item, u"total"_s, u"lineTotal"_s));
            // Written as a negation so that NaN is caught too. Without a usable line total, 2
            // pieces at 1,500 give 3,000.
            if (!(line > 0))
                line = unit * qty;
            row.detail = quantityText(qty) + u" × TSh "_s + SalesFormats::sNum(unit);
            row.amount = u"TSh "_s + SalesFormats::sNum(line);
            r.items.append(row);
        }
    }
    if (r.items.isEmpty())
        r.items.append(Item { tr2("Sale item", "Bidhaa ya mauzo"), {}, {} });

    // Subtotal, discount and VAT get a row only above 0; the total and the paid amount are always
    // listed. The total is the map's own figure and is not summed from the rows.
    if (subtotal > 0)
        r.totals.append({ tr2("Subtotal", "Jumla ndogo"), amountText(subtotal) });
    if (discount > 0)
        r.totals.append({ tr2("Discount", "Punguzo"), amountText(-discount) });
    if (vat > 0)
        r.totals.append({ u"VAT"_s, amountText(vat) });
    r.totals.append({ tr2("TOTAL", "JUMLA KUU"), amountText(total), true });
    r.totals.append({ tr2("Paid", "Imelipwa"), amountText(paid) });
    if (balance > 0)
        r.totals.append({ tr2("Balance due", "Baki"), amountText(balance), false, true });
    return r;
}

} // namespace kivora

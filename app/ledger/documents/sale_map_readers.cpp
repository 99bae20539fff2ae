/*
 * Reads dates, totals and statuses out of loosely typed sale maps. The public overloads for the
 * two map types wrap their map in a small lookup function and hand it to one shared reader, so the
 * fallback order between keys is written once for both. Missing or unreadable values end in a
 * default or in no value.
 */
#include "ledger/documents/sale_map_readers.h"

#include "core/platform/cloud_timestamp.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

#include <functional>

namespace kivora {

namespace {

using Lookup = std::function<QVariant(const QString&)>;

// A key wins when its value parses, not merely when it is there: an unreadable "date" still lets
// "invoiceDate" or "createdAt" answer.
std::optional<QDateTime> saleDate(const Lookup& get)
{
    for (const char* key : { "date", "invoiceDate", "createdAt" })
        if (auto dt = readTimestamp(get(QLatin1String(key))))
            return dt;
    return std::nullopt;
}

// The negated comparisons also catch NaN, which a plain `<= 0` would let through. With
// "totalAmount" 0, "amount" 8000 and "returnedAmount" 3000 the result is 5000; a return larger
// than the total gives 0.
double invoiceTotal(const Lookup& get)
{
    double total = parseNumericAmount(get(QStringLiteral("totalAmount")));
    if (!(total > 0))
        total = parseNumericAmount(get(QStringLiteral("amount")));
    const double returned = parseNumericAmount(get(QStringLiteral("returnedAmount")));
    if (!(returned > 0))
        return total;
    const double net = total - returned;
    return net < 0 ? 0.0 : net;
}

QString invoiceStatus(const Lookup& get)
{
    // The fallback is for an absent status. One that is present but blank does not reach
    // "paymentStatus" and ends as "Pending".
    QVariant status = get(QStringLiteral("status"));
    if (!CloudValue::isPresent(status))
        status = get(QStringLiteral("paymentStatus"));
    const QString text = CloudValue::text(status).trimmed();
    return text.isEmpty() ? QStringLiteral("Pending") : text;
}

// The returned function holds a reference to the map, so it must not outlive it. The callers use
// it up within a single expression.
Lookup lookup(const QVariantMap& map)
{
    return [&map](const QString& key) { return map.value(key); };
}

Lookup lookup(const OrderedMap& map)
{
    return [&map](const QString& key) { return map.value(key); };
}

} // namespace

double parseNumericAmount(const QVariant& value)
{
    if (!CloudValue::isPresent(value))
        return 0.0;
    if (CloudValue::isNumber(value))
        return CloudValue::number(value);
    const QString raw = CloudValue::text(value);
    QString kept;
    kept.reserve(raw.size());
    // Dropping other characters removes currency words and grouping commas: "TZS 1,500" becomes
    // "1500". A minus sign is kept wherever it stands, so "5-3" does not parse and gives 0.
    for (const QChar c : raw)
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-')
            kept += c;
    return Money::parseOr(kept.trimmed(), 0.0);
}

std::optional<QDateTime> readTimestamp(const QVariant& value)
{
    if (auto dt = CloudTime::fromTimeValue(value))
        return dt;
    if (CloudValue::isText(value))
        return CloudTime::parseIsoText(value.toString());
    return std::nullopt;
}

std::optional<QDateTime> readSaleDate(const QVariantMap& sale)
{
    return saleDate(lookup(sale));
}

std::optional<QDateTime> readSaleDate(const OrderedMap& sale)
{
    return saleDate(lookup(sale));
}

double readInvoiceTotal(const QVariantMap& sale)
{
    return invoiceTotal(lookup(sale));
}

double readInvoiceTotal(const OrderedMap& sale)
{
    return invoiceTotal(lookup(sale));
}

QString readInvoiceStatus(const QVariantMap& sale)
{
    return invoiceStatus(lookup(sale));
}

QString readInvoiceStatus(const OrderedMap& sale)
{
    return invoiceStatus(lookup(sale));
}

QString normalizeWhatsAppPhone(const QString& phone)
{
    QString digits;
    for (const QChar c : phone)
        if (c >= u'0' && c <= u'9')
            digits += c;
    // "00" has to be tested before "0": otherwise 00255700000000 would have its first zero
    // replaced and become 2550255700000000 instead of 255700000000.
    if (digits.startsWith(QLatin1String("00")))
        digits.remove(0, 2);
    else if (digits.startsWith(u'0'))
        digits.replace(0, 1, QStringLiteral("255"));
    return digits.size() < 9 ? QString() : digits;
}

} // namespace kivora

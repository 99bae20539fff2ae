/*
 * Writes a sale as a plain-text receipt in English or Swahili, with asterisks and underscores as
 * chat-style markup, and turns such a text into an SMS link. build() reads the sale map with
 * fallbacks for missing values, then appends line by line: heading, dates and customer, items,
 * totals, payment and footer. Price cuts found while printing the items are carried into the
 * subtotal and discount below them, so the items must be handled first. A quotation leaves out the
 * due date and the payment part.
 */
#include "features/sales/domain/sale_receipt_text.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/documents/sales_formats.h"

#include <algorithm>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

QString L(const QString& en, const QString& sw)
{
    return LocalizationService::tr(en, sw);
}

QString textOf(const QVariant& v)
{
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

// Whole shillings without separators.
QString whole(double v)
{
    return Money::fixed(v, 0);
}

// A quantity in its own text form: an integer as "2", a floating-point value as "2.0".
QString quantityText(const QVariant& v)
{
    if (CloudValue::isInteger(v))
        return QString::number(v.toLongLong());
    if (CloudValue::isNumber(v))
        return Money::doubleText(CloudValue::number(v));
    return textOf(v);
}

QString dateWithYear(const QDateTime& at)
{
    return SalesFormats::fmtDate(at) + QLatin1Char(' ') + QString::number(at.date().year());
}

QString methodLabel(const QString& method)
{
    // The codes are compared in lower case, which build() sees to. Any code not listed is shown as
    // cash.
    if (method == "mpesa"_L1)
        return u"M-Pesa"_s;
    if (method == "bank_transfer"_L1)
        return L(u"Bank Transfer"_s, u"Uhamisho wa Benki"_s);
    if (method == "card"_L1)
        return L(u"Card"_s, u"Kadi"_s);
    if (method == "credit"_L1)
        return L(u"Credit (Pay Later)"_s, u"Mkopo"_s);
    return L(u"Cash"_s, u"Taslimu"_s);
}

} // namespace

QString SaleReceiptText::build(
    const QVariantMap& sale, const QString& businessName, const QString& printedBy)
{
    // The receipt is numbered by the invoice number, else by the sale's id, else with a dash.
    QString number = textOf(sale.value(u"invoiceNumber"_s));
    if (number.isEmpty())
        number = textOf(sale.value(u"id"_s));
    if (number.isEmpty())
        number = u"-"_s;
    QString customer = textOf(sale.value(u"customerName"_s)).trimmed();
    if (customer.isEmpty())
        customer = L(u"Walk-in"_s, u"Mteja wa kawaida"_s);
    const auto saleDate = readSaleDate(sale);
    const auto dueDate = readTimestamp(sale.value(u"dueDate"_s));
    const double total = readInvoiceTotal(sale);
    const double paid = parseNumericAmount(sale.value(u"amountPaid"_s));
    // Paying 12,000 on a total of 10,000 leaves a balance of 0, not -2,000. The upper bound is
    // kept at 0 or more because std::clamp needs its bounds in order.
    const double balance = std::clamp(total - paid, 0.0, std::max(total, 0.0));
    const bool quotation = textOf(sale.value(u"type"_s)).toLower() == "quotation"_L1;
    const QString method = textOf(sale.value(u"paymentMethod"_s)).toLower();

    QString out;
    const auto line = [&out](const QString& t) { out += t + QLatin1Char('\n'); };
    const QString doubleRule(28, QChar(0x2550));
    const QString lightRule(28, QChar(0x2500));
    line(u"*"_s + (quotation ? L(u"QUOTATION"_s, u"NUKUU"_s) : L(u"INVOICE"_s, u"ANKARA"_s)) + u"*"_s);
    line(doubleRule);
    line(u"*"_s + businessName.toUpper() + u"*"_s);
    line(doubleRule);
    if (saleDate)
        line(u"*"_s + L(u"Date"_s, u"Tarehe"_s) + u":* "_s + dateWithYear(*saleDate));
    if (dueDate && !quotation)
        line(u"*"_s + L(u"Due"_s, u"Malipo"_s) + u":* "_s + dateWithYear(*dueDate));
    line(u"*"_s + L(u"No"_s, u"Na"_s) + u".:* "_s + number);
    line(u"*"_s + L(u"Customer"_s, u"Mteja"_s) + u":* "_s + customer);
    line(lightRule);

    double markdown = 0.0;
    const QVariant items = sale.value(u"items"_s);
    if (CloudValue::isList(items)) {
        QList<QVariantMap> lines;
        // Entries that are not maps are skipped. Collecting the rest first means the items heading
        // and its closing rule appear only when there is something to list.
        for (const QVariant& entry : CloudValue::toList(items))
            if (CloudValue::isMap(entry))
                lines.append(CloudValue::toMap(entry));
        if (!lines.isEmpty()) {
            line(u"*"_s + L(u"ITEMS"_s, u"BIDHAA"_s) + u":*"_s);
            int k = 0;
            for (const QVariantMap& l : lines) {
                QString name = textOf(l.value(u"name"_s));
                if (name.isEmpty())
                    name = textOf(l.value(u"productName"_s));
                name = name.trimmed();
                if (name.isEmpty())
                    name = u"-"_s;
                QVariant q = l.value(u"qty"_s);
                if (!CloudValue::isPresent(q))
                    q = l.value(u"quantity"_s);
                // The quantity is kept twice: as text in the form it was stored, for printing, and
                // as a number for the markdown sum. A missing quantity counts as 1.
                const QString qText = CloudValue::isPresent(q) ? quantityText(q) : u"1"_s;
                const double quantity = CloudValue::isPresent(q) ? parseNumericAmount(q) : 1.0;
                double unit = parseNumericAmount(l.value(u"unitPrice"_s));
                double lineTotal = parseNumericAmount(l.value(u"total"_s));
                const double base = parseNumericAmount(l.value(u"basePrice"_s));
                // An item sold below its catalogue price is printed at that price, and the
                // difference is shown as discount. For 2 units at 900 with a base of 1,000, the
                // line reads 1,000 each and 2,000 in all, and markdown grows by 200. A unit price
                // of 0 or one above the base is printed as stored.
                if (unit > 0 && unit < base) {
                    markdown += (base - unit) * quantity;
                    unit = base;
                    lineTotal = quantity * base;
                }
                line(QString::number(++k) + u". "_s + name);
                line(u"   "_s + qText + u" × TSh "_s + whole(unit) + u" = *TSh "_s + whole(lineTotal)
                    + u"*"_s);
            }
            line(lightRule);
        }
    }
    const double subtotal = parseNumericAmount(sale.value(u"subtotal"_s));
    // Markdown is added to both the subtotal and the discount, so the two still lead to the same
    // total. In the example above, a stored subtotal of 1,800 shows as 2,000 with a discount of
    // 200. Without a positive subtotal the total stands in for it.
    const double shownSubtotal = (subtotal > 0 ? subtotal : total) + markdown;
    const double shownDiscount = parseNumericAmount(sale.value(u"discountAmount"_s)) + markdown;
    // The subtotal is printed only together with a discount; otherwise the receipt goes straight
    // on to VAT and the total.
    if (shownDiscount > 0) {
        line(L(u"Subtotal"_s, u"Jumla Bidhaaa"_s) + u": TSh "_s + whole(shownSubtotal));
        line(L(u"Discount"_s, u"Punguzo"_s) + u": -TSh "_s + whole(shownDiscount));
    }
    const double vat = parseNumericAmount(sale.value(u"vatAmount"_s));
    // The amount is the one stored with the sale; it is not worked out again from the rate in the
    // label.
    if (vat > 0)
        line(u"VAT (18%): TSh "_s + whole(vat));
    line(u"*"_s + L(u"TOTAL"_s, u"JUMLA KUU"_s) + u": TSh "_s + whole(total) + u"*"_s);
    if (!quotation) {
        line(u"*"_s + L(u"Paid"_s, u"Imelipwa"_s) + u":* TSh "_s + whole(paid));
        // A settled sale has no balance line, and the payment reference below appears only when a
        // payment method is known.
        if (balance > 0)
            line(u"*"_s + L(u"Balance Due"_s, u"Baki"_s) + u":* TSh "_s + whole(balance));
        if (!method.isEmpty()) {
            line(L(u"Payment"_s, u"Malipo"_s) + u": "_s + methodLabel(method));
            const QString ref = textOf(sale.value(u"mpesaRef"_s));
            if (!ref.isEmpty())
                line(u"Ref: "_s + ref);
        }
    }
    line(lightRule);
    line(L(u"Printed by"_s, u"Imechapishwa na"_s) + u": "_s + printedBy);
    line(u"_Powered by *Kivora*_ 📊"_s);
    return out;
}

QUrl SaleReceiptText::smsLink(const QString& receiptText)
{
    // The markup characters are taken out of the whole text, including any inside names or
    // references, since an SMS would show them literally.
    QString body = receiptText;
    body.remove(QLatin1Char('*'));
    body.remove(QLatin1Char('_'));
    // Encoding the body keeps line breaks, ampersands and other reserved characters from ending or
    // altering the query. The encoded bytes are plain ASCII, so reading them as Latin-1 loses
    // nothing.
    return QUrl(u"sms:?body="_s + QString::fromLatin1(QUrl::toPercentEncoding(body)),
        QUrl::StrictMode);
}

} // namespace kivora

/*
 * Turns what is typed, stepped or picked on one invoice line into that line's values. Typing and
 * the plus and minus steps store a field text first, then pass through emitLine, which reads the
 * texts back into the line. A pick overwrites line and texts together and may return a request for
 * unpaid periods, whose answer comes back later through applyPeriods. The product index supplies
 * the suggestions, and describe turns one product map into display values.
 */
#include "features/invoice/presentation/widgets/invoice_line_logic.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "features/inventory/data/product_map.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/documents/sales_formats.h"

#include <cmath>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

QString textOf(const QVariant& v)
{
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

QString tr(const QString& english, const QString& swahili)
{
    return LocalizationService::tr(english, swahili);
}

// A whole number of digits, else the fallback.
int wholeOr(const QString& text, int fallback)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (!ok || n < 0)
        return fallback;
    return int(std::min<qlonglong>(n, 1'000'000'000));
}

double numberOr0(const QString& text)
{
    const std::optional<double> n = Money::parseFinite(text);
    return n && *n >= 0 ? *n : 0.0;
}

} // namespace

InvoiceProductIndex::InvoiceProductIndex(QList<QVariantMap> products)
    : products_(std::move(products))
{
    keys_.reserve(size_t(products_.size()));
    // One key pair per product in the same order, because suggest uses a position in keys_ to
    // index products_.
    for (const QVariantMap& p : std::as_const(products_))
        keys_.emplace_back(textOf(p.value(u"name"_s)).toLower(), textOf(p.value(u"sku"_s)).toLower());
}

QList<QVariantMap> InvoiceProductIndex::suggest(const QString& text, int limit) const
{
    QList<QVariantMap> out;
    if (text.isEmpty())
        return out;
    const QString t = text.toLower();
    // The scan stops once the limit is reached, so later matches are not looked at.
    for (size_t i = 0; i < keys_.size() && out.size() < limit; ++i)
        if (keys_[i].first.contains(t) || keys_[i].second.contains(t))
            out.append(products_.at(qsizetype(i)));
    return out;
}

InvoiceLineLogic::InvoiceLineLogic(InvoiceEditLine line)
    : line_(std::move(line))
{
    nameText = line_.name;
    priceText = priceShown(line_.unitPrice);
    qtyText = QString::number(line_.qty);
}

QString InvoiceLineLogic::priceShown(double price)
{
    return price > 0 ? Money::fixed(price, 0) : QString();
}

QString InvoiceLineLogic::recurringNote() const
{
    if (!periods_)
        return {};
    const QString n = QString::number(*periods_);
    return tr(u"Includes "_s + n + u" unpaid periods — adjust if needed"_s,
        u"Inajumuisha vipindi "_s + n + u" visivyolipwa — badilisha ikihitajika"_s);
}

// A quantity that differs from the line's drops the periods note: after a prefill of 3, plus gives
// 4 and the note goes, while a name or price edit keeps it. The price is read back only once
// typed, since its text is shown without decimals and would otherwise replace the exact stored
// price.
void InvoiceLineLogic::emitLine()
{
    const int qty = wholeOr(qtyText, 1);
    if (qty != line_.qty)
        periods_.reset();
    line_.qty = qty;
    line_.name = nameText;
    if (priceTyped_)
        line_.unitPrice = numberOr0(priceText);
}

void InvoiceLineLogic::typeName(const QString& text, const InvoiceProductIndex& products)
{
    nameText = text;
    suggestions_ = products.suggest(text);
    emitLine();
}

void InvoiceLineLogic::typePrice(const QString& text)
{
    priceText = text;
    priceTyped_ = true;
    emitLine();
}

void InvoiceLineLogic::typeQty(const QString& text)
{
    qtyText = text;
    emitLine();
}

void InvoiceLineLogic::minus()
{
    const int n = wholeOr(qtyText, 1);
    // At 1 or below the text stays as it is, so stepping down never reaches 0.
    if (n > 1)
        qtyText = QString::number(n - 1);
    emitLine();
}

void InvoiceLineLogic::plus()
{
    const int n = wholeOr(qtyText, 1);
    // Unreadable text counts as 1 and so steps to 2; at 1,000,000,000 the value stays put.
    qtyText = QString::number(qlonglong(n) + 1 > 1'000'000'000 ? n : n + 1);
    emitLine();
}

std::optional<InvoiceLineLogic::PrefillRequest> InvoiceLineLogic::pick(
    const QVariantMap& product, const QString& customerId)
{
    // The presence of the key decides, not its value: unitPrice is read only when sellingPrice is
    // absent.
    const QVariant price = product.contains(u"sellingPrice"_s) ? product.value(u"sellingPrice"_s)
                                                               : product.value(u"unitPrice"_s);
    line_.qty = 1;
    line_.productId = textOf(product.value(u"id"_s));
    line_.name = textOf(product.value(u"name"_s));
    line_.unitPrice = parseNumericAmount(price);
    line_.unit = textOf(product.value(u"unit"_s));
    periods_.reset();
    // The product's own price reaches the save as it is until the price field is edited.
    priceTyped_ = false;
    nameText = line_.name;
    priceText = priceShown(line_.unitPrice);
    qtyText = u"1"_s;
    suggestions_.clear();
    const bool service = textOf(product.value(u"productType"_s)) == "service"_L1;
    const QString cycle = product.contains(u"billingCycle"_s) ? textOf(product.value(u"billingCycle"_s)) : u"once"_s;
    // A product without a billingCycle counts as "once" and asks for nothing.
    if (service && cycle != "once"_L1 && !customerId.isEmpty() && !line_.productId.isEmpty())
        return PrefillRequest { cycle, line_.productId };
    return std::nullopt;
}

bool InvoiceLineLogic::applyPeriods(const QString& productId, int periods)
{
    // The answer may arrive after further edits, so another product or a quantity other than 1
    // wins over it. One period or none changes nothing, as the line already stands at 1.
    if (line_.productId != productId || line_.qty != 1 || periods <= 1)
        return false;
    line_.qty = periods;
    qtyText = QString::number(periods);
    periods_ = periods;
    return true;
}

InvoiceSuggestion InvoiceLineLogic::describe(const QVariantMap& product)
{
    InvoiceSuggestion s;
    s.name = textOf(product.value(u"name"_s));
    s.service = textOf(product.value(u"productType"_s)) == "service"_L1;
    QStringList sub;
    const QString category = textOf(product.value(u"category"_s));
    if (!category.isEmpty())
        sub << category;
    const QString cycle = textOf(product.value(u"billingCycle"_s));
    if (cycle == "weekly"_L1)
        sub << tr(u"Weekly"_s, u"Kila wiki"_s);
    else if (cycle == "monthly"_L1)
        sub << tr(u"Monthly"_s, u"Kila mwezi"_s);
    s.subtitle = sub.join(u" · "_s);
    const QVariant price = product.contains(u"sellingPrice"_s) ? product.value(u"sellingPrice"_s)
                                                               : product.value(u"unitPrice"_s);
    s.price = u"TZS "_s + SalesFormats::sNum(parseNumericAmount(price));
    const int stock = parseStock(product.contains(u"currentStock"_s) ? product.value(u"currentStock"_s)
                                                                    : product.value(u"stock"_s));
    // Without a reorderPoint the threshold is 5: stock 0 is out and can't be picked, 5 is low, 6
    // is normal. A service ignores stock, keeps an empty badge and stays pickable.
    const int reorder = product.contains(u"reorderPoint"_s) ? parseStock(product.value(u"reorderPoint"_s)) : 5;
    const bool out = stock < 1;
    const bool low = !out && stock <= reorder;
    s.colour = s.service ? 0xFF1A6E8A : out ? 0xFFDC2626 : low ? 0xFFD97706 : 0xFF059669;
    if (!s.service) {
        s.badge = out ? tr(u"Out"_s, u"Imekwisha"_s)
                      : QString::number(stock) + tr(u" left"_s, u" zimebaki"_s);
        s.pickable = !out;
    }
    return s;
}

} // namespace kivora

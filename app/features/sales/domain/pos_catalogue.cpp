#include "features/sales/domain/pos_catalogue.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "features/inventory/data/product_map.h"
#include "features/sales/domain/sale_map_readers.h"
#include "features/sales/domain/sales_formats.h"

#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

QVariant either(const QVariantMap& map, const QString& first, const QString& second)
{
    return map.contains(first) ? map.value(first) : map.value(second);
}

QString textOf(const QVariant& value)
{
    return CloudValue::isPresent(value) ? CloudValue::text(value) : QString();
}

} // namespace

QString PosProduct::id(const QVariantMap& product)
{
    return textOf(product.value(u"id"_s));
}

QString PosProduct::name(const QVariantMap& product)
{
    return textOf(product.value(u"name"_s));
}

int PosProduct::stock(const QVariantMap& product)
{
    return parseStock(either(product, u"currentStock"_s, u"stock"_s));
}

bool PosProduct::isService(const QVariantMap& product)
{
    return textOf(product.value(u"productType"_s)) == u"service"_s;
}

bool PosProduct::isOutOfStock(const QVariantMap& product)
{
    return !isService(product) && stock(product) <= 0;
}

QString PosProduct::category(const QVariantMap& product)
{
    return textOf(either(product, u"categoryName"_s, u"category"_s)).trimmed();
}

bool PosProduct::isActive(const QVariantMap& product)
{
    const QVariant v = product.value(u"isActive"_s);
    return !(CloudValue::isBool(v) && !v.toBool());
}

QString PosProduct::imageUrl(const QVariantMap& product)
{
    return textOf(product.value(u"imageUrl"_s)).trimmed();
}

double PosProduct::price(const QVariantMap& product)
{
    return parseNumericAmount(either(product, u"unitPrice"_s, u"price"_s));
}

QString posStockLabel(const QVariantMap& product)
{
    if (PosProduct::isService(product))
        return tr2("Service", "Huduma");
    if (PosProduct::isOutOfStock(product))
        return tr2("Out of stock", "Imeisha");
    const QString n = QString::number(PosProduct::stock(product));
    return LocalizationService::tr(n + u" in stock"_s, u"Zipo "_s + n);
}

StockTone posStockTone(const QVariantMap& product)
{
    if (PosProduct::isService(product))
        return StockTone::service;
    if (PosProduct::isOutOfStock(product))
        return StockTone::out;
    const int reorder = parseStock(product.value(u"reorderPoint"_s));
    return reorder < 1 || reorder < PosProduct::stock(product) ? StockTone::healthy
                                                                : StockTone::low;
}

QString posMoney(double amount)
{
    return u"TSh "_s + SalesFormats::sNum(amount);
}

PosCatalogue::PosCatalogue(const QList<QVariantMap>& products)
    : products_(products)
{
    QSet<QString> seen;
    entries_.reserve(size_t(products.size()));
    std::vector<bool> out;
    for (qsizetype i = 0; i < products.size(); ++i) {
        const QVariantMap& p = products.at(i);
        if (!PosProduct::isActive(p))
            continue;
        Entry e;
        e.place = i;
        e.category = PosProduct::category(p);
        e.name = PosProduct::name(p).toLower();
        e.sku = textOf(p.value(u"sku"_s)).toLower();
        e.barcode = textOf(p.value(u"barcode"_s)).toLower();
        if (!e.category.isEmpty() && !seen.contains(e.category)) {
            seen.insert(e.category);
            categories_.append(e.category);
        }
        entries_.push_back(std::move(e));
        out.push_back(PosProduct::isOutOfStock(p));
    }
    std::vector<size_t> order(entries_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (out[a] != out[b])
            return !out[a];
        return QString::compare(entries_[a].name, entries_[b].name) < 0;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    for (size_t i : order)
        sorted.push_back(std::move(entries_[i]));
    entries_ = std::move(sorted);
    std::sort(categories_.begin(), categories_.end(),
        [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
}

std::optional<QString> PosCatalogue::validCategory(const std::optional<QString>& selected) const
{
    if (selected && categories_.contains(*selected))
        return selected;
    return std::nullopt;
}

QList<qsizetype> PosCatalogue::filter(
    const std::optional<QString>& category, const QString& query) const
{
    const QString q = query.trimmed().toLower();
    QList<qsizetype> out;
    out.reserve(qsizetype(entries_.size()));
    for (const Entry& e : entries_) {
        if (category && e.category != *category)
            continue;
        if (!q.isEmpty() && !e.name.contains(q) && !e.sku.contains(q) && !e.barcode.contains(q))
            continue;
        out.append(e.place);
    }
    return out;
}

QList<QVariantMap> filterPosProducts(const QList<QVariantMap>& products,
    const std::optional<QString>& category, const QString& query)
{
    const PosCatalogue catalogue(products);
    QList<QVariantMap> out;
    for (qsizetype place : catalogue.filter(category, query))
        out.append(products.at(place));
    return out;
}

QStringList posCategories(const QList<QVariantMap>& products)
{
    return PosCatalogue(products).categories();
}

} // namespace kivora

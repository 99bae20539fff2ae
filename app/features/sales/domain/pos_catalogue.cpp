/*
 * Turns product maps into what the point of sale shows: stock labels and tones, a sorted index of
 * the active products, the category list and search results. The PosProduct readers interpret the
 * map keys, and digest() uses them to build one entry per active product. Both constructors leave
 * the entries, the categories and the place-to-entry table in step with each other; the second
 * reuses a previous catalogue's work where it can. filter() answers with places, which are indexes
 * into products(), so sorting the entries never disturbs the list itself.
 */
#include "features/sales/domain/pos_catalogue.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "features/inventory/data/product_map.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/documents/sales_formats.h"

#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// A first key that is present with a null value still wins; the second is then not looked at.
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
    // Stock is in whole units here, so 0.5 left reads as 0 and counts as out, as does a negative
    // stock. A service is never out, whatever stock its map carries.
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
    // With a reorder point of 5, a stock of 5 is low and 6 is healthy. A reorder point under 1
    // turns the low tone off. The stock is at least 1 here, since the branch above took the rest.
    const int reorder = parseStock(product.value(u"reorderPoint"_s));
    return reorder < 1 || reorder < PosProduct::stock(product) ? StockTone::healthy
                                                                : StockTone::low;
}

QString posMoney(double amount)
{
    return u"TSh "_s + SalesFormats::sNum(amount);
}

PosCatalogue::Entry PosCatalogue::digest(const QVariantMap& p, qsizetype place)
{
    Entry e;
    e.place = place;
    // The category keeps its letter case because categories() returns it and filter() compares it
    // exactly. The texts below are lower-cased to match filter()'s lower-cased query.
    e.category = PosProduct::category(p);
    e.name = PosProduct::name(p).toLower();
    e.sku = textOf(p.value(u"sku"_s)).toLower();
    e.barcode = textOf(p.value(u"barcode"_s)).toLower();
    e.out = PosProduct::isOutOfStock(p);
    return e;
}

PosCatalogue::PosCatalogue(const QList<QVariantMap>& products)
    : products_(products)
{
    ids_.reserve(size_t(products.size()));
    entries_.reserve(size_t(products.size()));
    for (qsizetype i = 0; i < products.size(); ++i) {
        const QVariantMap& p = products.at(i);
        // Ids are kept for inactive products too, so idAt() works for each place in the list; only
        // entries are limited to active products.
        ids_.push_back(PosProduct::id(p));
        if (PosProduct::isActive(p))
            entries_.push_back(digest(p, i));
    }
    sortEntries();
    collectCategories();
}

PosCatalogue::PosCatalogue(const QList<QVariantMap>& products, const PosCatalogue& previous)
    : products_(products)
{
    const qsizetype n = products.size();
    bool sameShape = n == previous.products_.size();
    std::vector<qsizetype> changed;
    ids_.reserve(size_t(n));
    for (qsizetype i = 0; i < n && sameShape; ++i) {
        const QVariantMap& p = products.at(i);
        // Maps that share their data are equal without comparing contents, so the id is copied and
        // the place is not marked as changed.
        if (p.isSharedWith(previous.products_.at(i))) {
            ids_.push_back(previous.ids_[size_t(i)]);
            continue;
        }
        ids_.push_back(PosProduct::id(p));
        // The same product in its place, still as active as it was.
        sameShape = ids_.back() == previous.ids_[size_t(i)]
            && PosProduct::isActive(p) == (previous.entryOf_[size_t(i)] >= 0);
        changed.push_back(i);
    }
    // Another length, a different id at a place or a flipped active state means the previous
    // entries no longer line up, so everything is digested anew and the ids gathered so far are
    // dropped.
    if (!sameShape) {
        *this = PosCatalogue(products);
        return;
    }
    // The copy is still in the previous order, which is what previous.entryOf_ points into. The
    // changed entries must therefore be replaced before sortEntries() moves them. A changed
    // product that is inactive has no entry to replace.
    entries_ = previous.entries_;
    for (qsizetype place : changed)
        if (const qsizetype e = previous.entryOf_[size_t(place)]; e >= 0)
            entries_[size_t(e)] = digest(products.at(place), place);
    // With no map changed, the order and the categories hold as well, so both the sort and the
    // category pass are skipped.
    if (changed.empty()) {
        entryOf_ = previous.entryOf_;
        categories_ = previous.categories_;
        return;
    }
    sortEntries();
    collectCategories();
}

namespace {

// In stock first, then by lower-cased name in character order.
template <class E> bool saleOrderBefore(const E& a, const E& b)
{
    // The entry type is a template parameter because PosCatalogue::Entry is private and a free
    // function cannot name it.
    if (a.out != b.out)
        return !a.out;
    return QString::compare(a.name, b.name) < 0;
}

} // namespace

void PosCatalogue::sortEntries()
{
    // A list re-read after a sale is mostly in order already: it is checked before sorting.
    const bool sorted = std::is_sorted(entries_.begin(), entries_.end(),
        [](const Entry& a, const Entry& b) { return saleOrderBefore(a, b); });
    if (!sorted)
        std::stable_sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return saleOrderBefore(a, b); });
    // Rebuilt after every sort, as the entries may have moved; places without an entry keep -1. If
    // the product at place 2 sorts first, entryOf_[2] is 0.
    entryOf_.assign(size_t(products_.size()), -1);
    for (size_t e = 0; e < entries_.size(); ++e)
        entryOf_[size_t(entries_[e].place)] = qsizetype(e);
}

void PosCatalogue::collectCategories()
{
    // Only active products have entries, so a category whose products are all inactive is not
    // listed.
    QSet<QString> seen;
    categories_.clear();
    for (const Entry& e : entries_) {
        const QString& category = e.category;
        if (!category.isEmpty() && !seen.contains(category)) {
            seen.insert(category);
            categories_.append(category);
        }
    }
    std::sort(categories_.begin(), categories_.end(),
        [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
}

std::optional<QString> PosCatalogue::validCategory(const std::optional<QString>& selected) const
{
    // A selection whose category has left the catalogue is dropped; passed on to filter(), it
    // would match nothing.
    if (selected && categories_.contains(*selected))
        return selected;
    return std::nullopt;
}

QList<qsizetype> PosCatalogue::filter(
    const std::optional<QString>& category, const QString& query) const
{
    // A blank query matches everything. Otherwise it is enough that the name, SKU or barcode
    // contains it.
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

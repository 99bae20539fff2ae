/*
 * Turns one product map into typed values, then into status levels and the labels and colours
 * shown for them. Lookups go through present(), so a null value falls through to the next alias or
 * to a default. The overloads that take a map fetch the type, stock, reorder point or expiry and
 * pass them to the overloads that take plain values, where the rules sit. Levels are bare ints
 * from 0 to 5 shared by the level, label and colour functions, so a renumbering must reach all of
 * them. The current time comes in as an argument, so one view can judge its rows against the same
 * instant.
 */
#include "features/inventory/presentation/screens/inventory_status_logic.h"

#include "core/platform/cloud_timestamp.h"
#include "core/services/localization_service.h"
#include "core/utils/money.h"
#include "features/inventory/data/product_map.h"
#include "ledger/documents/sale_map_readers.h"

#include <cmath>

namespace kivora {

namespace {

// A key holding a value; a null value counts as missing so the next alias is read.
const QVariant* present(const QVariantMap& map, const QString& key)
{
    // constFind neither inserts the key nor detaches the shared map. The returned pointer refers
    // into the map itself, so it must not outlive the map or a change to it.
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->isNull())
        return nullptr;
    return &*it;
}

} // namespace

const QList<ProductType>& InventoryStatus::types()
{
    static const QList<ProductType> all { ProductType::stock, ProductType::perishable,
        ProductType::service, ProductType::customerReturn, ProductType::manufactured };
    return all;
}

// Text that matches no case, including an empty string, becomes stock. "return" is accepted as a
// second spelling of customerReturn, while ProductFormState::typeText writes just the long one.
ProductType InventoryStatus::typeOf(const QString& t)
{
    if (t == QLatin1String("perishable"))
        return ProductType::perishable;
    if (t == QLatin1String("service"))
        return ProductType::service;
    if (t == QLatin1String("customerReturn") || t == QLatin1String("return"))
        return ProductType::customerReturn;
    if (t == QLatin1String("manufactured"))
        return ProductType::manufactured;
    return ProductType::stock;
}

ProductType InventoryStatus::readType(const QVariantMap& map)
{
    const QVariant* v = present(map, QStringLiteral("productType"));
    return v ? typeOf(v->toString()) : ProductType::stock;
}

bool InventoryStatus::isManufactured(const QVariantMap& map)
{
    const QVariant* v = present(map, QStringLiteral("productType"));
    return v && v->toString() == QLatin1String("manufactured");
}

// The first alias with a non-null value wins, even when that value is zero: { stock: 0, quantity:
// 8 } reads as 0, while { stock: null, quantity: 8 } reads as 8. stockQuantity() must keep the
// same key order, or the level and the shown quantity would come from different fields.
int InventoryStatus::stock(const QVariantMap& map)
{
    for (const char* key : { "stock", "currentStock", "quantity" })
        if (const QVariant* v = present(map, QString::fromLatin1(key)))
            return parseStock(*v);
    return 0;
}

double InventoryStatus::stockQuantity(const QVariantMap& map)
{
    for (const char* key : { "stock", "currentStock", "quantity" })
        if (const QVariant* v = present(map, QString::fromLatin1(key)))
            return parseStockQuantity(*v);
    return 0;
}

QString InventoryStatus::stockText(double value)
{
    // "9.5", not "9" nor "9.50": the quantity as it was entered.
    QString text = quantityText(value);
    // The check for a point protects whole numbers: without it "10" would lose its zero and read
    // "1". With it, "9.50" becomes "9.5", and a fraction that rounds to "3.00" loses its zeros and
    // then the bare point.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

int InventoryStatus::reorder(const QVariantMap& map)
{
    const QVariant* v = present(map, QStringLiteral("reorderPoint"));
    const int r = v ? parseStock(*v) : 0;
    // A missing, zero or negative reorder point falls back to defaultReorder, so a stored 0 means
    // 5 here and does not switch the low-stock level off.
    return r > 0 ? r : defaultReorder;
}

double InventoryStatus::sellingPrice(const QVariantMap& map)
{
    for (const char* key : { "sellingPrice", "price", "unitPrice" })
        if (const QVariant* v = present(map, QString::fromLatin1(key)))
            return parseNumericAmount(*v);
    return 0;
}

double InventoryStatus::buyingPrice(const QVariantMap& map)
{
    const QVariant* v = present(map, QStringLiteral("buyingPrice"));
    return v ? parseNumericAmount(*v) : 0;
}

// The profit is a share of the selling price, not of the cost: selling at 1000 and buying at 750
// gives 25. It goes negative when the cost exceeds the price, and the guard avoids dividing by
// zero.
double InventoryStatus::margin(double selling, double buying)
{
    return selling > 0 ? (selling - buying) / selling * 100 : 0;
}

// The type is tested first because services and returns have no stock level to judge. Reaching the
// reorder point already counts as low: with reorder 5, a stock of 6 gives 1, while 5 gives 2.
int InventoryStatus::healthLevel(ProductType type, int stock, int reorder)
{
    if (type == ProductType::service || type == ProductType::customerReturn)
        return 0;
    if (stock == 0)
        return 3;
    return stock > reorder ? 1 : 2;
}

int InventoryStatus::healthLevel(const QVariantMap& map)
{
    return healthLevel(readType(map), stock(map), reorder(map));
}

// The order sets the priority. A health of 0 leaves first, so an expiry date on a service or
// return has no effect. Expiry then replaces the stock level, so an expired product with nothing
// in stock gives 5, not 3.
int InventoryStatus::fullStatusLevel(int health, std::optional<qint64> expiryMs, qint64 nowMs)
{
    if (health == 0)
        return 0;
    if (isExpired(expiryMs, nowMs))
        return 5;
    if (isExpiringSoon(expiryMs, nowMs))
        return 4;
    return health;
}

int InventoryStatus::fullStatusLevel(const QVariantMap& map, const QDateTime& now)
{
    return fullStatusLevel(healthLevel(map), expiryInstant(map), now.toMSecsSinceEpoch());
}

QString InventoryStatus::healthLabel(int level)
{
    switch (level) {
    case 0: return tr2("Service", "Huduma");
    case 2: return tr2("Low Stock", "Inakwisha");
    case 3: return tr2("Out of Stock", "Imeisha");
    // Takes health levels only: 4 and 5 from fullStatusLevel() would land here and read as
    // healthy, so those belong in fullStatusLabel().
    default: return tr2("Healthy Stock", "Stoo Ipo");
    }
}

QString InventoryStatus::fullStatusLabel(int level)
{
    switch (level) {
    case 1: return tr2("Healthy Stock", "Stoo Ipo");
    case 2: return tr2("Low Stock", "Inakwisha");
    case 3: return tr2("Out of Stock", "Imeisha");
    case 4: return tr2("Expiring Soon", "Karibu Kuisha");
    case 5: return tr2("Expired", "Imeisha Muda");
    default: return tr2("Service", "Huduma");
    }
}

QString InventoryStatus::typeName(ProductType type)
{
    switch (type) {
    case ProductType::stock: return tr2("Stock", "Stoo");
    case ProductType::perishable: return tr2("Perishable", "Inayoharibika");
    case ProductType::service: return tr2("Service", "Huduma");
    case ProductType::customerReturn: return tr2("Return", "Urejesho");
    case ProductType::manufactured: return tr2("Made", "Ninatengeneza");
    }
    // The switch has no default, so a compiler can warn when a new ProductType lacks a label. This
    // line is reached only by a value outside the enum.
    return {};
}

QString InventoryStatus::expiryFilterLabel(int expiry)
{
    return expiry == 2 ? tr2("Expired", "Imeisha Muda") : tr2("Expiring Soon", "Karibu Kuisha");
}

InventoryStatus::Argb InventoryStatus::levelColor(int level)
{
    switch (level) {
    case 1: return Colors::green;
    case 2:
    case 4: return Colors::amber;
    case 3:
    case 5: return Colors::red;
    default: return Colors::grey;
    }
}

// An empty optional stands for every way of having no usable date, and both expiry tests answer
// false for it, so an undated product keeps its stock level.
std::optional<qint64> InventoryStatus::expiryInstant(const QVariantMap& map)
{
    const QVariant* v = present(map, QStringLiteral("expiryDate"));
    if (!v)
        return std::nullopt;
    const QString text = v->toString();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> at = CloudTime::parseIsoText(text);
    if (!at || !at->isValid())
        return std::nullopt;
    return at->toMSecsSinceEpoch();
}

bool InventoryStatus::isExpired(std::optional<qint64> expiryMs, qint64 nowMs)
{
    return expiryMs && *expiryMs < nowMs;
}

// Both ends are exclusive: a date already past is left to isExpired(), and one exactly 30 days
// ahead is not yet soon.
bool InventoryStatus::isExpiringSoon(std::optional<qint64> expiryMs, qint64 nowMs)
{
    return expiryMs && *expiryMs > nowMs && *expiryMs < nowMs + soonWindowMs;
}

bool InventoryStatus::isExpired(const QVariantMap& map, const QDateTime& now)
{
    return isExpired(expiryInstant(map), now.toMSecsSinceEpoch());
}

bool InventoryStatus::isExpiringSoon(const QVariantMap& map, const QDateTime& now)
{
    return isExpiringSoon(expiryInstant(map), now.toMSecsSinceEpoch());
}

// With 36 hours left the result is 1, and with 12 hours left or 12 hours past it is 0. A date 36
// hours past also gives −1, the value for no date, so callers that must tell these apart need
// expiryInstant() or isExpired().
int InventoryStatus::daysUntilExpiry(std::optional<qint64> expiryMs, qint64 nowMs)
{
    if (!expiryMs)
        return -1;
    // Whole days of elapsed time, not calendar dates.
    return int((*expiryMs - nowMs) / 86'400'000);
}

int InventoryStatus::daysUntilExpiry(const QVariantMap& map, const QDateTime& now)
{
    return daysUntilExpiry(expiryInstant(map), now.toMSecsSinceEpoch());
}

QString InventoryStatus::fmtShort(double x)
{
    return Money::compact(x);
}

QString InventoryStatus::quantityText(double value)
{
    // Infinity equals its own floor, so the finite test is what keeps it out of the whole-number
    // branch. NaN already fails the comparison.
    if (value == std::floor(value) && std::isfinite(value))
        return Money::fixed(value, 0);
    return Money::fixed(value, 2);
}

QString InventoryStatus::displayName(const QVariantMap& map)
{
    for (const char* key : { "name", "productName" })
        if (const QVariant* v = present(map, QString::fromLatin1(key)))
            return v->toString();
    return QStringLiteral("—");
}

const QList<SortOption>& InventoryStatus::sorts()
{
    static const QList<SortOption> all { SortOption::nameAz, SortOption::nameZa,
        SortOption::stockHigh, SortOption::stockLow, SortOption::priceHigh, SortOption::priceLow,
        SortOption::marginHigh };
    return all;
}

QString InventoryStatus::sortLabel(SortOption sort)
{
    switch (sort) {
    case SortOption::nameAz: return tr2("Name A–Z", "Jina A–Z");
    case SortOption::nameZa: return tr2("Name Z–A", "Jina Z–A");
    case SortOption::stockHigh: return tr2("Stock ↑", "Stoo ↑");
    case SortOption::stockLow: return tr2("Stock ↓", "Stoo ↓");
    case SortOption::priceHigh: return tr2("Price ↑", "Bei ↑");
    case SortOption::priceLow: return tr2("Price ↓", "Bei ↓");
    case SortOption::marginHigh: return tr2("Best Margin", "Faida Zaidi");
    }
    return {};
}

} // namespace kivora

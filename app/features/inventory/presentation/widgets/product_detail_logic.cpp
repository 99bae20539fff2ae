/*
 * Turns a product map into the plain figures a detail view shows: names, prices, stock level,
 * expiry and, for manufactured goods, the cost of a batch. of() does the work in one pass and
 * keeps no link to the map, so a changed product needs a new call. The shared status rules come
 * from InventoryStatus, while the bar, the margin colour and the expiry note are worked out here
 * from numbers alone.
 */
#include "features/inventory/presentation/widgets/product_detail_logic.h"

#include "core/services/localization_service.h"
#include "ledger/documents/sale_map_readers.h"

#include <algorithm>

namespace kivora {

using S = InventoryStatus;

namespace {

// The fallback covers a missing key or a null value. A stored empty string is not null, so it
// comes back empty even when a fallback is given.
QString text(const QVariantMap& m, const char* key, const QString& fallback = {})
{
    const QVariant v = m.value(QString::fromLatin1(key));
    return v.isNull() ? fallback : v.toString();
}

} // namespace

ProductDetailFigures ProductDetailFigures::of(const QVariantMap& m, qint64 nowMs)
{
    ProductDetailFigures f;
    f.id = text(m, "id");
    f.name = S::displayName(m);
    f.category = text(m, "category");
    f.unit = text(m, "unit", QStringLiteral("pcs"));
    f.sku = text(m, "sku");
    f.batch = text(m, "batchNumber");
    f.supplier = text(m, "supplier");
    f.expiryText = text(m, "expiryDate");
    f.assignee = text(m, "assignedToUserId");
    f.type = S::readType(m);
    f.buying = S::buyingPrice(m);
    f.selling = S::sellingPrice(m);
    f.stock = S::stock(m);
    f.quantity = S::stockQuantity(m);
    f.reorder = S::reorder(m);
    // Without a selling price, profit and margin stay 0. A missing buying price is not caught
    // here: selling 500 with buying 0 gives a profit of 500.
    if (f.selling > 0) {
        f.profit = f.selling - f.buying;
        f.margin = S::margin(f.selling, f.buying);
    }
    const std::optional<qint64> expiry = S::expiryInstant(m);
    f.level = S::fullStatusLevel(S::healthLevel(f.type, f.stock, f.reorder), expiry, nowMs);
    f.days = S::daysUntilExpiry(expiry, nowMs);
    f.barFill = stockBarFill(f.stock, f.reorder);
    // Left unset without a buying price, so a viewer can tell "unknown" from a value of 0. With
    // buying 400 and quantity 2.5 it is 1000.
    if (f.buying > 0)
        f.stockValue = f.buying * f.quantity;
    if (f.type == ProductType::manufactured) {
        const QVariant ingredients = m.value(QStringLiteral("bomIngredients"));
        if (ingredients.typeId() == QMetaType::QVariantList)
            for (const QVariant& v : ingredients.toList()) {
                if (v.typeId() != QMetaType::QVariantMap)
                    continue;
                const QVariantMap line = v.toMap();
                Ingredient in;
                in.name = text(line, "name");
                in.qty = parseNumericAmount(line.value(QStringLiteral("qty")));
                in.unit = text(line, "unit", QStringLiteral("pcs"));
                const double costPer = parseNumericAmount(line.value(QStringLiteral("costPer")));
                // A cost of 0 leaves the line cost unset, yet the ingredient still joins the list.
                if (costPer > 0)
                    in.lineCost = in.qty * costPer;
                f.materialCost += in.qty * costPer;
                f.ingredients.push_back(in);
            }
        const QVariant overheads = m.value(QStringLiteral("bomOverheads"));
        if (overheads.typeId() == QMetaType::QVariantList)
            for (const QVariant& v : overheads.toList()) {
                if (v.typeId() != QMetaType::QVariantMap)
                    continue;
                const QVariantMap line = v.toMap();
                Overhead o { text(line, "desc"), parseNumericAmount(line.value(QStringLiteral("amount"))) };
                f.otherCosts += o.amount;
                f.overheads.push_back(o);
            }
        const QVariant yield = m.value(QStringLiteral("bomBatchYield"));
        f.yield = yield.isNull() ? 1 : parseNumericAmount(yield);
        // Costs are per batch, so they are spread over its yield: 2 × 500 of material plus 200 of
        // overheads is 1200, and a yield of 4 gives 300. A yield of 0 gives 0 instead of a
        // division by zero.
        f.costPerUnit = f.yield > 0 ? (f.materialCost + f.otherCosts) / f.yield : 0;
    }
    return f;
}

// With stock 5 and reorder 10 the scale is 40 and the fill 0.125; with stock 50 it is 51, just
// short of full. The + 1 keeps 0 stock with reorder 0 from dividing 0 by 0. Stock 20000 meets the
// cap, and the clamp brings the ratio back to 1.
double ProductDetailFigures::stockBarFill(int stock, int reorder)
{
    double scale = std::max(4.0 * reorder, double(stock) + 1);
    scale = std::min(scale, 9999.0);
    return std::clamp(double(stock) / scale, 0.0, 1.0);
}

// The lower bounds are inclusive: 20 is green, 19.9 amber, 10 amber and 9.9 red.
ProductDetailFigures::Argb ProductDetailFigures::marginColor(double margin)
{
    if (margin >= 20)
        return S::Colors::green;
    if (margin >= 10)
        return S::Colors::amber;
    return S::Colors::red;
}

QString ProductDetailFigures::expiryNote(const QString& expiryText, int days)
{
    if (expiryText.isEmpty() || days < 0)
        return {};
    if (days == 0)
        return tr2("Expires today!", "Inaisha leo!");
    return LocalizationService::isSwahili() ? QStringLiteral("Siku %1 zimebaki").arg(days)
                                            : QStringLiteral("%1 days left").arg(days);
}

} // namespace kivora

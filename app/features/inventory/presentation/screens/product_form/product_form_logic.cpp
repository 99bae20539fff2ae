/*
 * Holds the state behind the product form and derives from it what the form shows and submits. A
 * state starts in forNew(), forEdit() or forRestock(); taps, catalogue picks and matches then
 * change it, and toInput() copies it into the ProductFormInput that the save and the price
 * calculations read. Prices and batch yield keep a display text beside the exact stored number, so
 * rounding for display need not alter what is saved. ProductFormLayout works only from that state,
 * the business type and the permissions passed in, choosing titles, sections, notes and the
 * purchase preview.
 */
#include "features/inventory/presentation/screens/product_form/product_form_logic.h"

#include "core/platform/cloud_timestamp.h"
#include "core/services/localization_service.h"
#include "core/utils/money.h"
#include "features/inventory/data/product_map.h"
#include "features/product/domain/business_product_config.h"
#include "ledger/documents/sale_map_readers.h"

#include <algorithm>
#include <cmath>

namespace kivora {

using S = InventoryStatus;

namespace {

// Missing keys and null values both become an empty string, so callers that need to tell "absent"
// from "empty" test the variant themselves.
QString text(const QVariantMap& m, const char* key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    return v.isNull() ? QString() : v.toString();
}

// 2 decimals with a fraction, none when whole.
QString quantityText(double v)
{
    return S::quantityText(v);
}

// The instant is moved to local time before the day is taken, so the form shows the user's
// calendar day. At UTC+3, 22:00 UTC on the 4th gives the 5th.
std::optional<QDate> dateOf(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> at = CloudTime::parseIsoText(text);
    if (!at)
        return std::nullopt;
    return at->toLocalTime().date();
}

// The display form when it reads back as the same number, else the stored number itself, so
// a row that is not edited saves what was stored.
QString shownExact(double v, int wholeDecimals)
{
    // Whole numbers get no decimals, and a wholeDecimals of 0 still means two for a fraction. So
    // 2.5 shows as "2.50", while 0.125 cannot survive two decimals and is shown in full. NAN is
    // the parse fallback because it equals nothing, which sends unreadable text to the full form
    // as well.
    const QString shown = v == std::floor(v) ? Money::fixed(v, 0) : Money::fixed(v, wholeDecimals == 0 ? 2 : wholeDecimals);
    return Money::parseOr(shown, NAN) == v ? shown : Money::numberText(v);
}

} // namespace

// Sets the three fields together: the text on screen may be rounded to the given decimals, stored
// keeps the full number, and clearing edited marks the text as not typed by the user. With 0
// decimals, 1250.4 is shown as 1250 but stored as 1250.4.
void PrefilledNumber::prefill(double value, int decimals)
{
    shown = Money::fixed(value, decimals);
    stored = Money::numberText(value);
    edited = false;
}

// Besides being the choices on offer, this is the list ingredient units are checked against in
// populateFromSource() and linkIngredient(), so removing an entry changes how existing recipes
// load.
const QStringList& ProductFormState::units()
{
    static const QStringList all { "pcs", "units", "kg", "liters", "boxes", "bottles", "bags", "meters", "sets", "dozen",
        "packets", "hours", "days", "visits" };
    return all;
}

// The inverse of InventoryStatus::typeOf(): each string written here must be one that typeOf()
// maps back to the same type, or a saved product would reopen as stock.
QString ProductFormState::typeText(ProductType type)
{
    switch (type) {
    case ProductType::stock: return QStringLiteral("stock");
    case ProductType::perishable: return QStringLiteral("perishable");
    case ProductType::service: return QStringLiteral("service");
    case ProductType::customerReturn: return QStringLiteral("customerReturn");
    case ProductType::manufactured: return QStringLiteral("manufactured");
    }
    return QStringLiteral("stock");
}

// The common starting point, also used by forEdit() and forRestock(), so a default added here
// reaches all three and must be overwritten there if it does not suit them.
ProductFormState ProductFormState::forNew()
{
    ProductFormState s;
    s.batchYield.shown = QStringLiteral("1");
    s.initialStock = 1;
    return s;
}

ProductFormState ProductFormState::forEdit(const QVariantMap& m, const QString& itemId)
{
    ProductFormState s = forNew();
    s.item = m;
    s.itemId = itemId;
    s.type = S::typeOf(text(m, "productType"));
    // An existing name wins even when it is empty text; productName is read only when name is
    // missing or null. The category below differs: there an empty categoryName also falls back.
    s.name = m.contains("name") && !m.value("name").isNull() ? text(m, "name") : text(m, "productName");
    s.sku = text(m, "sku");
    s.batch = text(m, "batchNumber");
    s.brand = text(m, "brand");
    s.warranty = text(m, "warrantyPeriod");
    s.returnReason = text(m, "returnReason");
    s.categoryId = text(m, "categoryId");
    s.categoryName = !text(m, "categoryName").isEmpty() ? text(m, "categoryName") : text(m, "category");
    s.assignee = text(m, "assignedToUserId");
    s.imageUrl = text(m, "imageUrl");
    s.billingCycle = m.value("billingCycle").isNull() ? QStringLiteral("once") : text(m, "billingCycle");
    s.expiry = dateOf(text(m, "expiryDate"));
    const double buying = parseNumericAmount(m.value("buyingPrice"));
    double selling = 0;
    // Stops at the first non-null alias, the same key order as InventoryStatus::sellingPrice(). A
    // zero found first ends the search, and the price field then stays blank, because only amounts
    // above zero are prefilled.
    for (const char* key : { "sellingPrice", "price", "unitPrice" })
        if (!m.value(QString::fromLatin1(key)).isNull()) {
            selling = parseNumericAmount(m.value(QString::fromLatin1(key)));
            break;
        }
    if (buying > 0)
        s.buy.prefill(buying, 0);
    if (selling > 0)
        s.sell.prefill(selling, 0);
    // Stock is fractional (kilograms, litres): shown as stored.
    const QVariant current = m.value("currentStock");
    // A numeric currentStock is taken as it is, so 2.5 kg stays 2.5. Text, null or a missing key
    // goes through S::stock() instead, which tries the other aliases and returns a whole number.
    const double quantity = current.canConvert<double>() && !current.isNull() && current.typeId() != QMetaType::QString
        ? current.toDouble()
        : double(S::stock(m));
    s.stock = Money::numberText(quantity);
    const int reorder = parseStock(m.value("reorderPoint"));
    // Mirrors InventoryStatus::defaultReorder as text, so the form shows the limit the status
    // levels already use for a product without one. Change both together.
    s.reorder = reorder > 0 ? QString::number(reorder) : QStringLiteral("5");
    s.unit = m.value("unit").isNull() ? QStringLiteral("pcs") : text(m, "unit");
    const QVariant units = m.value("sellingUnits");
    // The stored data is loosely typed, so anything but a list is ignored and entries that are not
    // maps are skipped, leaving the remaining rows to load.
    if (units.typeId() == QMetaType::QVariantList)
        for (const QVariant& v : units.toList()) {
            if (v.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap u = v.toMap();
            ProductFormInput::UnitEntry e;
            e.name = text(u, "name");
            // A missing quantity counts as one, and a fraction is cut rather than rounded: 2.9
            // becomes 2.
            const int qty = u.value("qty").isNull() ? 1 : int(std::trunc(parseNumericAmount(u.value("qty"))));
            e.qtyText = QString::number(qty);
            const double price = parseNumericAmount(u.value("price"));
            // A price of zero is left blank so that the row reads as having no price of its own,
            // not as being free.
            e.priceText = price > 0 ? Money::numberText(price) : QString();
            e.costPrice = parseNumericAmount(u.value("costPrice"));
            s.sellingUnits.push_back(e);
        }
    // The recipe is read only for manufactured products; for other types any recipe keys in the
    // map stay in item but fill no rows.
    if (s.type == ProductType::manufactured) {
        const QVariant ingredients = m.value("bomIngredients");
        if (ingredients.typeId() == QMetaType::QVariantList)
            for (const QVariant& v : ingredients.toList()) {
                if (v.typeId() != QMetaType::QVariantMap)
                    continue;
                const QVariantMap g = v.toMap();
                ProductFormInput::IngredientEntry e;
                e.name = text(g, "name");
                // A missing quantity means 1. Both texts go through shownExact() because these
                // rows have no separate stored number: the text itself is what toInput() passes
                // on.
                e.qtyText = g.value("qty").isNull() ? QStringLiteral("1") : shownExact(parseNumericAmount(g.value("qty")), 2);
                e.costText = shownExact(parseNumericAmount(g.value("costPer")), 0);
                e.unit = g.value("unit").isNull() ? QStringLiteral("pcs") : text(g, "unit");
                e.matId = text(g, "matId");
                s.ingredients.push_back(e);
            }
        const QVariant overheads = m.value("bomOverheads");
        if (overheads.typeId() == QMetaType::QVariantList)
            for (const QVariant& v : overheads.toList()) {
                if (v.typeId() != QMetaType::QVariantMap)
                    continue;
                const QVariantMap o = v.toMap();
                s.overheads.push_back({ text(o, "desc"), Money::numberText(parseNumericAmount(o.value("amount"))) });
            }
        // A missing yield counts as 1. The shown text may be rounded to two decimals, so the exact
        // number is set beside it.
        const double yield = m.value("bomBatchYield").isNull() ? 1 : parseNumericAmount(m.value("bomBatchYield"));
        s.batchYield.shown = quantityText(yield);
        s.batchYield.stored = Money::numberText(yield);
    }
    // Runs after stock has been filled, since it parses that text. It is the baseline
    // purchasePreview() subtracts, so it must stay at the opening quantity while the user edits
    // stock.
    s.initialStock = Money::parseOr(s.stock, 0);
    return s;
}

// populateFromSource() leaves stock alone, so the quantity is set here to 1 and not to what is on
// hand. The product is tied to the form through restockItem; item and itemId keep their forNew()
// values.
ProductFormState ProductFormState::forRestock(const QVariantMap& product)
{
    ProductFormState s = forNew();
    const InventoryItem item = InventoryItem::fromFirestore(product, text(product, "id"));
    s.populateFromSource(item);
    s.restockItem = item;
    s.stock = QStringLiteral("1");
    s.initialStock = 1;
    return s;
}

// Shared by forRestock() and switchToRestock(). Most fields are overwritten even with empty
// values, but prices and the reorder point are replaced only by positive ones, so on a form
// already in use earlier entries for them survive. Stock, payment and supplier fields are not
// touched.
void ProductFormState::populateFromSource(const InventoryItem& source)
{
    name = source.name();
    sku = source.sku();
    unit = source.unit();
    categoryId = source.categoryId();
    categoryName = !source.categoryName().isEmpty() ? source.categoryName() : source.category();
    if (source.costPrice() > 0)
        buy.prefill(source.costPrice(), 0);
    if (source.unitPrice() > 0)
        sell.prefill(source.unitPrice(), 0);
    if (source.reorderPoint() > 0)
        reorder = Money::fixed(source.reorderPoint(), 0);
    batch = source.batchNumber();
    brand = source.brand();
    warranty = source.warrantyPeriod();
    billingCycle = source.billingCycle();
    imageUrl = source.imageUrl();
    expiry = dateOf(source.expiryDate());
    // The form may already hold rows when switchToRestock() gets here; without clearing, the
    // product's units would be appended to them.
    sellingUnits.clear();
    for (const SellingUnit& u : source.sellingUnits())
        sellingUnits.push_back({ u.name(), QString::number(u.qty()), u.price() > 0 ? Money::numberText(u.price()) : QString(),
            u.costPrice() });
    type = S::typeOf(source.productType());
    if (source.isManufactured()) {
        ingredients.clear();
        // A unit outside units() is replaced by "pcs", so the row holds one of the units the form
        // knows. forEdit() keeps the stored unit instead.
        for (const BomIngredient& g : source.bomIngredients())
            ingredients.push_back({ g.name(), shownExact(g.qty(), 2), shownExact(g.costPer(), 0),
                units().contains(g.unit()) ? g.unit() : QStringLiteral("pcs"), g.matId() });
        overheads.clear();
        for (const BomOverheadCost& o : source.bomOverheads())
            overheads.push_back({ o.desc(), Money::numberText(o.amount()) });
        // Set field by field rather than through prefill(), because the display needs no decimals
        // for a whole yield and two for a fraction: 12 shows as "12", 2.5 as "2.50". Clearing
        // edited drops the mark of any earlier typing.
        batchYield.shown = quantityText(source.bomBatchYield());
        batchYield.stored = Money::numberText(source.bomBatchYield());
        batchYield.edited = false;
    }
}

// Recording the tap comes first, before the early return, so that any tap, even one that changes
// nothing, stops applyBusinessType() from overriding the choice later.
void ProductFormState::tapType(ProductType tapped)
{
    typeTouched = true;
    // Only the default "pcs" is swapped for "units"; a unit the user chose is kept. The test needs
    // the old type, so it must run before type is assigned.
    if (tapped != type && tapped == ProductType::service && unit == QLatin1String("pcs"))
        unit = QStringLiteral("units");
    // Perishable is a variant of stock, so tapping stock does not undo it; setPerishable(false, …)
    // does.
    if (tapped == ProductType::stock && type == ProductType::perishable)
        return;
    type = tapped;
}

void ProductFormState::setPerishable(bool on, bool businessShowsExpiry)
{
    type = on ? ProductType::perishable : ProductType::stock;
    // The date is dropped when the expiry field would go away with the perishable setting, since a
    // hidden value would otherwise still reach toInput(). Businesses that show expiry for ordinary
    // stock keep it.
    if (!on && !businessShowsExpiry)
        expiry.reset();
}

void ProductFormState::setStockOrigin(const QString& origin)
{
    stockOrigin = origin;
    // Opening stock was not bought through this form, so an account or credit choice made under
    // another origin must not remain in the input.
    if (origin == QLatin1String("opening")) {
        paymentAccountId.clear();
        onCredit = false;
    }
}

// Removes the link to the product and resets the quantity only. The name, prices and other fields
// copied from it stay, as a starting point for a new product.
void ProductFormState::leaveRestock()
{
    restockItem.reset();
    stock = QStringLiteral("1");
}

// Returns true only when the form actually changed to a service. An empty business type leaves
// before defaultTypeApplied is set, so the call can be repeated once the type is known. After the
// first real attempt later calls do nothing, whatever the outcome was.
bool ProductFormState::applyBusinessType(const QString& businessType)
{
    if (defaultTypeApplied || typeTouched || isEdit() || isRestock() || businessType.isEmpty())
        return false;
    defaultTypeApplied = true;
    if (BusinessProductConfig::forBusinessType(businessType).defaultProductType != QLatin1String("service")
        || type == ProductType::service)
        return false;
    type = ProductType::service;
    if (unit == QLatin1String("pcs"))
        unit = QStringLiteral("units");
    return true;
}

void ProductFormState::switchToRestock(const InventoryItem& match)
{
    populateFromSource(match);
    restockItem = match;
    stock = QStringLiteral("1");
}

// Name and unit are replaced in any case, while the barcode and image are replaced only when the
// catalogue has one, so a scanned code or chosen picture is not wiped by an empty entry. Prices
// and stock stay as they are.
void ProductFormState::applyFromCatalog(const MasterProduct& product, const QList<MasterCategory>& categories, bool swahili)
{
    name = product.productName;
    if (!product.commonBarcodes.isEmpty())
        sku = product.commonBarcodes.first();
    unit = product.unit;
    if (!product.imageUrl.isEmpty())
        imageUrl = product.imageUrl;
    const auto match = std::find_if(categories.begin(), categories.end(),
        [&](const MasterCategory& c) { return c.categorySlug == product.categorySlug; });
    if (match != categories.end()) {
        categoryId = match->id;
        categoryName = match->displayName(swahili);
    } else if (!product.categorySlug.isEmpty()) {
        // With no category of that slug, the slug itself serves as a readable name. A product
        // without a slug leaves the category fields unchanged.
        categoryName = product.categorySlug;
    }
}

// Gate for both the inventory and the catalogue suggestions. A name of spaces only counts as
// empty; this also keeps an empty query from reaching firstHolding(), where it would match
// everything.
bool ProductFormState::suggesting(bool nameFocused) const
{
    return !isEdit() && !isRestock() && !name.trimmed().isEmpty() && nameFocused;
}

// Lowercases the names once, so that repeated searches need not. The two lists run in parallel,
// lower[i] belonging to items[i], so neither may be reordered or resized alone. The loop reads the
// member items, as list has already been moved from.
ItemNames::ItemNames(std::vector<InventoryItem> list)
    : items(std::move(list))
{
    lower.reserve(qsizetype(items.size()));
    for (const InventoryItem& item : items)
        lower.append(item.name().toLower());
}

namespace {

// A substring search that returns matches in list order, without ranking, and stops once it has
// enough. The query must already be trimmed and lowercased, since it is compared with lowercased
// names.
std::vector<InventoryItem> firstHolding(const ItemNames& names, const QString& query, size_t most)
{
    std::vector<InventoryItem> out;
    for (qsizetype i = 0; i < names.lower.size() && out.size() < most; ++i)
        if (names.lower.at(i).contains(query))
            out.push_back(names.items[size_t(i)]);
    return out;
}

} // namespace

// Builds the lowercase index anew on every call. A caller that searches the same items on each
// keystroke should hold an ItemNames and use the other overload.
std::vector<InventoryItem> ProductFormState::existingMatches(const std::vector<InventoryItem>& items, bool nameFocused) const
{
    return existingMatches(ItemNames(items), nameFocused);
}

std::vector<InventoryItem> ProductFormState::existingMatches(const ItemNames& names, bool nameFocused) const
{
    // A return is recorded under the product's existing name, so no match is offered there as a
    // duplicate to restock.
    if (!suggesting(nameFocused) || isReturn())
        return {};
    return firstHolding(names, name.trimmed().toLower(), 5);
}

std::vector<InventoryItem> ProductFormState::ingredientMatches(const std::vector<InventoryItem>& items, const QString& typed)
{
    return ingredientMatches(ItemNames(items), typed);
}

std::vector<InventoryItem> ProductFormState::ingredientMatches(const ItemNames& names, const QString& typed)
{
    const QString query = typed.trimmed().toLower();
    if (query.isEmpty())
        return {};
    return firstHolding(names, query, 4);
}

// The quantity the user typed is kept, and an index outside the list is ignored. A unit the form
// does not know, or a cost of zero, leaves the row's own value in place. The cost is rounded to a
// whole amount, halves away from zero: 1250.5 becomes "1251".
void ProductFormState::linkIngredient(int index, const InventoryItem& source)
{
    if (index < 0 || index >= ingredients.size())
        return;
    ProductFormInput::IngredientEntry& entry = ingredients[index];
    entry.name = source.name();
    if (units().contains(source.unit()))
        entry.unit = source.unit();
    if (source.costPrice() > 0)
        entry.costText = QString::number(std::llround(source.costPrice()));
    entry.matId = source.id();
}

// Unlike existingMatches(), this also answers for returns. Results keep the catalogue's order, and
// the scan ends at the fifth match, so a long catalogue is not always read through.
QList<MasterProduct> ProductFormState::catalogMatches(const QList<MasterProduct>& products, bool nameFocused) const
{
    QList<MasterProduct> out;
    if (!suggesting(nameFocused))
        return out;
    const QString query = name.trimmed().toLower();
    for (const MasterProduct& p : products) {
        if (p.matchesQuery(query))
            out.push_back(p);
        if (out.size() == 5)
            break;
    }
    return out;
}

// Prices and yield go through forSave() and not their display text, which may be rounded. Other
// texts are passed on unparsed. A new form field must be added here too, or it will not reach the
// save.
ProductFormInput ProductFormState::toInput() const
{
    ProductFormInput in;
    in.type = typeText(type);
    in.name = name;
    in.sku = sku;
    in.buyText = buy.forSave();
    in.sellText = sell.forSave();
    in.stockText = stock;
    in.reorderText = reorder;
    in.batchNumber = batch;
    in.brand = brand;
    in.warranty = warranty;
    in.returnReason = returnReason;
    in.unit = unit;
    in.categoryId = categoryId;
    in.categoryName = categoryName;
    in.assignedToUserId = assignee;
    in.imageUrl = imageUrl;
    in.billingCycle = billingCycle;
    in.expiryDate = expiry;
    in.stockOrigin = stockOrigin;
    in.paymentAccountId = paymentAccountId;
    in.initialStock = initialStock;
    in.onCredit = onCredit;
    in.supplier = supplier;
    in.supplierPaidText = supplierPaid;
    in.sellingUnits = sellingUnits;
    in.bomIngredients = ingredients;
    in.bomOverheads = overheads;
    in.batchYieldText = batchYield.forSave();
    in.restockItem = restockItem;
    in.item = item;
    in.itemId = itemId;
    return in;
}

// The first match wins, so the order matters: restocking a manufactured product must name that
// product and not offer to add one.
QString ProductFormLayout::title(const ProductFormState& s)
{
    if (s.restockItem)
        return tr2("Restock: ", "Ongeza Stoo: ") + s.restockItem->name();
    if (s.isEdit())
        return tr2("Edit Product", "Hariri Bidhaa");
    if (s.isReturn())
        return tr2("Record Return", "Rekodi Urejesho");
    if (s.isManufactured())
        return tr2("Add Manufactured Product", "Ongeza Bidhaa ya Uzalishaji");
    if (s.isService())
        return tr2("Add Service", "Ongeza Huduma");
    return tr2("Add Product", "Ongeza Bidhaa");
}

// Has no case for restocking: the button then follows the product's type, so an ordinary product
// reads "Add to inventory".
QString ProductFormLayout::buttonText(const ProductFormState& s)
{
    if (s.isEdit())
        return tr2("Save changes", "Hifadhi mabadiliko");
    if (s.isReturn())
        return tr2("Record Return", "Rekodi Urejesho");
    if (s.isManufactured())
        return tr2("Save product", "Hifadhi bidhaa");
    if (s.isService())
        return tr2("Save service", "Hifadhi huduma");
    return tr2("Add to inventory", "Ongeza kwenye bidhaa");
}

QString ProductFormLayout::nameLabel(const ProductFormState& s, const QString& businessType)
{
    if (s.isReturn())
        return tr2("Returned Product Name", "Jina la Bidhaa Iliyorudishwa") + QStringLiteral(" *");
    if (s.isService())
        return tr2("Service Name", "Jina la Huduma") + QStringLiteral(" *");
    return BusinessProductConfig::productNameLabel(businessType, LocalizationService::isSwahili()) + QStringLiteral(" *");
}

QString ProductFormLayout::nameHint(const ProductFormState& s, const QString& businessType)
{
    if (s.isReturn())
        return tr2("e.g. Book, T-Shirt …", "k.m. Kitabu, Shati …");
    if (s.isService())
        return tr2("e.g. Water supply, Cleaning", "k.m. Usambazaji wa maji, Usafi");
    return BusinessProductConfig::productNameHint(businessType, LocalizationService::isSwahili());
}

QString ProductFormLayout::pricingLabel(const ProductFormState& s)
{
    if (s.isReturn())
        return tr2("Reference Price", "Bei ya Kumbukumbu");
    if (s.isService())
        return tr2("Service price", "Bei ya huduma");
    return tr2("Pricing", "Bei");
}

bool ProductFormLayout::stockSectionShown(const ProductFormState& s, const QString& businessType)
{
    // A manufactured product gets its stock section only while being restocked. The type rules
    // come first, and the business type can then hide the section but not bring it back.
    if (s.isReturn() || s.isService() || (s.isManufactured() && !s.restockItem))
        return false;
    return BusinessProductConfig::forBusinessType(businessType).showStock;
}

bool ProductFormLayout::originShown(const ProductFormState& s, const QString& businessType, bool mayPay, bool mayCredit)
{
    // Where stock came from matters only if the user may pay or buy on credit. Manufactured goods
    // are excluded here as well, because stockSectionShown() lets them through on a restock.
    return stockSectionShown(s, businessType) && !s.isManufactured() && (mayPay || mayCredit);
}

bool ProductFormLayout::expiryShown(const ProductFormState& s, const QString& businessType)
{
    // The perishable type brings up the date even for a business that normally hides it; a return
    // does not show it in either case.
    return !s.isReturn() && (BusinessProductConfig::forBusinessType(businessType).showExpiryDate || s.type == ProductType::perishable);
}

bool ProductFormLayout::expiryRequired(const ProductFormState& s, const QString& businessType)
{
    return BusinessProductConfig::forBusinessType(businessType).expiryRequired || s.type == ProductType::perishable;
}

QString ProductFormLayout::restockBanner(const ProductFormState& s)
{
    if (!s.restockItem)
        return {};
    const QString stock = S::quantityText(s.restockItem->currentStock());
    return tr2("Restocking — ", "Kuongeza stoo — ") + stock + QLatin1Char(' ') + s.restockItem->unit()
        + tr2(" currently on hand", " zilizopo sasa");
}

QString ProductFormLayout::serviceNote(const ProductFormState& s)
{
    // The price is taken through toInput() so that the note quotes the amount the form would
    // submit, not the text on display.
    const double price = s.toInput().sellVal();
    const bool sw = LocalizationService::isSwahili();
    // Passing both values to one arg() call fills the placeholders in a single pass, so a unit
    // that happens to contain "%1" is not expanded again.
    if (price > 0)
        return sw ? QStringLiteral("Wateja watatozwa TSh %1 kwa kila %2 iliyotumika.").arg(Money::fixed(price, 0), s.unit)
                  : QStringLiteral("Customers will be charged TSh %1 for each %2 used.").arg(Money::fixed(price, 0), s.unit);
    return sw ? QStringLiteral("Ingiza kiasi kinachotozwa kwa %1 moja.").arg(s.unit)
              : QStringLiteral("Enter the amount charged for one %1.").arg(s.unit);
}

// Gives the amount and the percentage of the selling price: buying at 750 and selling at 1000
// gives 250 and 25. Nothing is returned unless both prices are positive, which also rules out a
// division by zero.
std::optional<std::pair<double, double>> ProductFormLayout::profit(const ProductFormState& s)
{
    const ProductFormInput in = s.toInput();
    const double buy = in.buyVal();
    const double sell = in.sellVal();
    if (s.isReturn() || buy <= 0 || sell <= 0)
        return std::nullopt;
    return std::pair { sell - buy, (sell - buy) / sell * 100 };
}

QString ProductFormLayout::purchasePreview(const ProductFormState& s)
{
    const ProductFormInput in = s.toInput();
    double q = Money::parseOr(s.stock, 0);
    // On an edit only the added quantity is a purchase: opened at 10 and changed to 14, at a cost
    // of 500, it previews 4 units and 2000. Lowering the stock gives 0 and therefore no preview. A
    // new product or a restock counts the whole quantity.
    if (s.isEdit())
        q = std::max(0.0, q - s.initialStock);
    const double cost = in.buyVal();
    if (q <= 0 || cost <= 0)
        return {};
    const double total = cost * q;
    const bool sw = LocalizationService::isSwahili();
    // The short amounts carry their own "TSh ".
    if (!s.onCredit) {
        const QString n = Money::fixed(q, 0);
        if (s.isEdit())
            return sw ? QStringLiteral("Vipande %1 vipya × %2 = %3 vitakatwa").arg(n, S::fmtAmount(cost), S::fmtAmount(total))
                      : QStringLiteral("%1 new units × %2 = %3 will be deducted").arg(n, S::fmtAmount(cost), S::fmtAmount(total));
        return sw ? QStringLiteral("Vipande %1 × %2 = %3 vitakatwa").arg(n, S::fmtAmount(cost), S::fmtAmount(total))
                  : QStringLiteral("%1 units × %2 = %3 will be deducted").arg(n, S::fmtAmount(cost), S::fmtAmount(total));
    }
    // Limiting the payment to the total keeps the debt from going negative. For a total of 2000,
    // paying 500 leaves 1500 owed, while entering 2500 counts as 2000 and reads as paid in full.
    // The total is positive here, so the bounds are in order.
    const double paid = std::clamp(in.supplierPaidVal(), 0.0, total);
    const double owed = total - paid;
    if (owed > 0 && paid > 0)
        return sw ? QStringLiteral("Kimelipwa %1 sasa · %2 kitarekodiwa kama deni kwa msambazaji").arg(S::fmtAmount(paid), S::fmtAmount(owed))
                  : QStringLiteral("Paid %1 now · %2 recorded as debt to supplier").arg(S::fmtAmount(paid), S::fmtAmount(owed));
    // Nothing has been paid at this point, since the part-paid case returned above, so the total
    // is the debt.
    if (owed > 0)
        return sw ? QStringLiteral("%1 itarekodiwa kama deni kwa msambazaji").arg(S::fmtAmount(total))
                  : QStringLiteral("%1 will be recorded as a debt to supplier").arg(S::fmtAmount(total));
    return tr2("Paid in full — no debt recorded", "Kimelipwa kikamilifu — hakuna deni");
}

} // namespace kivora

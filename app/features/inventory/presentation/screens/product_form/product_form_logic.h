#pragma once

#include "features/catalog/domain/master_category.h"
#include "features/catalog/domain/master_product.h"
#include "features/inventory/data/product_save.h"
#include "features/inventory/presentation/screens/inventory_status_logic.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kivora {

// A number field filled from a stored value: shown rounded, but saved as stored until the
// user edits it, so opening and saving an item never reprices it.
struct PrefilledNumber {
    QString shown;
    QString stored; // empty: nothing stored behind it
    bool edited = false;
    void prefill(double value, int decimals);
    void edit(const QString& text)
    {
        shown = text;
        edited = true;
    }
    QString forSave() const { return edited || stored.isEmpty() ? shown : stored; }
};

// What the product form holds, its modes and the changes the user makes, without widgets.
// One delivered stock list and its names lower-cased once, for the searches typed into it.
struct ItemNames {
    explicit ItemNames(std::vector<InventoryItem> list);
    std::vector<InventoryItem> items;
    QStringList lower; // items[i].name().toLower()
};

class ProductFormState {
public:
    static const QStringList& units(); // the 14 units offered

    // New: nothing; edit: the product map; restock: the product map to restock.
    static ProductFormState forNew();
    static ProductFormState forEdit(const QVariantMap& item, const QString& itemId);
    static ProductFormState forRestock(const QVariantMap& product);

    ProductType type = ProductType::stock;
    QString name, sku, batch, brand, warranty, returnReason;
    PrefilledNumber buy, sell;
    QString stock = QStringLiteral("1");
    QString reorder = QStringLiteral("5");
    QString unit = QStringLiteral("pcs");
    QString categoryId, categoryName, assignee, imageUrl;
    QString billingCycle = QStringLiteral("once");
    std::optional<QDate> expiry;
    QString stockOrigin = QStringLiteral("opening");
    QString paymentAccountId;
    bool onCredit = false;
    std::optional<Customer> supplier;
    QString supplierPaid = QStringLiteral("0");
    double initialStock = 1;
    bool typeTouched = false;
    bool defaultTypeApplied = false;
    std::optional<InventoryItem> restockItem;
    std::optional<QVariantMap> item;
    QString itemId;
    QList<ProductFormInput::UnitEntry> sellingUnits;
    QList<ProductFormInput::IngredientEntry> ingredients;
    QList<ProductFormInput::OverheadEntry> overheads;
    PrefilledNumber batchYield;

    bool isEdit() const { return item.has_value(); }
    bool isRestock() const { return restockItem.has_value(); }
    bool isReturn() const { return type == ProductType::customerReturn; }
    bool isService() const { return type == ProductType::service; }
    bool isManufactured() const { return type == ProductType::manufactured; }

    // Fills the form from an existing item (restock, or a match picked while typing).
    void populateFromSource(const InventoryItem& source);
    // A type chip: the stock chip stands for perishable too; a service counts in "units".
    void tapType(ProductType tapped);
    void setPerishable(bool on, bool businessShowsExpiry);
    void setStockOrigin(const QString& origin);
    // Leaves restock mode: a new product with quantity 1.
    void leaveRestock();
    // The business type's default, once, for a new form the user has not typed a type into.
    bool applyBusinessType(const QString& businessType);
    void switchToRestock(const InventoryItem& match);
    // Fills name, code, unit, picture and category from a catalog product; prices and stock stay.
    void applyFromCatalog(const MasterProduct& product, const QList<MasterCategory>& categories, bool swahili);
    // While a new product's name is typed with the field focused: the first 5 matches of each.
    bool suggesting(bool nameFocused) const;
    std::vector<InventoryItem> existingMatches(const std::vector<InventoryItem>& items, bool nameFocused) const;
    std::vector<InventoryItem> existingMatches(const ItemNames& names, bool nameFocused) const;
    QList<MasterProduct> catalogMatches(const QList<MasterProduct>& products, bool nameFocused) const;
    // The first 4 stock items, in list order, whose name holds an ingredient's typed name
    // (trimmed, any case); none for a blank name.
    static std::vector<InventoryItem> ingredientMatches(const std::vector<InventoryItem>& items, const QString& typed);
    static std::vector<InventoryItem> ingredientMatches(const ItemNames& names, const QString& typed);
    // Draws ingredient `index` from a stock item: its name and id, its unit when the form
    // offers it, its cost when it has one; the quantity stays.
    void linkIngredient(int index, const InventoryItem& source);

    // What the save reads: the form as it is, hidden sections too (the save decides).
    ProductFormInput toInput() const;
    static QString typeText(ProductType type);
};

// What the form shows for its state and business type.
struct ProductFormLayout {
    static QString title(const ProductFormState& s);
    static QString buttonText(const ProductFormState& s);
    static QString nameLabel(const ProductFormState& s, const QString& businessType);
    static QString nameHint(const ProductFormState& s, const QString& businessType);
    static QString pricingLabel(const ProductFormState& s);
    static bool stockSectionShown(const ProductFormState& s, const QString& businessType);
    static bool originShown(const ProductFormState& s, const QString& businessType, bool mayPay, bool mayCredit);
    static bool expiryShown(const ProductFormState& s, const QString& businessType);
    static bool expiryRequired(const ProductFormState& s, const QString& businessType);
    static QString restockBanner(const ProductFormState& s);
    static QString serviceNote(const ProductFormState& s);
    // Profit and margin when both prices are known (not for a return).
    static std::optional<std::pair<double, double>> profit(const ProductFormState& s);
    // "Deduct TSh 5,000 from the account" style previews of a purchase.
    static QString purchasePreview(const ProductFormState& s);
};

} // namespace kivora

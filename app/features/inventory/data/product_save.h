#pragma once

#include "features/catalog/domain/master_category.h"
#include "features/customer/domain/models/customer.h"
#include "features/inventory/data/sync_inventory_repository.h"
#include "features/inventory/domain/models/inventory_item.h"
#include "core/session/app_permission.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivora {

class MasterCatalogRepository;

// What the product form holds when its save button is pressed.
struct ProductFormInput {
    struct UnitEntry {
        QString name {};
        QString qtyText {};
        QString priceText {};
        double costPrice = 0.0;
        SellingUnit toModel() const;
        double price() const;
    };
    struct IngredientEntry {
        QString name {};
        QString qtyText = QStringLiteral("1");
        QString costText {};
        QString unit = QStringLiteral("pcs");
        QString matId {};
        double qty() const;
        double cost() const;
    };
    struct OverheadEntry {
        QString desc {};
        QString amountText {};
        double amount() const;
    };

    QString type
        = QStringLiteral("stock"); // stock, perishable, service, customerReturn, manufactured
    QString name {};
    QString sku {};
    QString buyText {};
    QString sellText {};
    QString stockText {};
    QString reorderText {};
    QString batchNumber {};
    QString brand {};
    QString warranty {};
    QString returnReason {};
    QString unit = QStringLiteral("pcs");
    QString categoryId {};
    QString categoryName {};
    QString assignedToUserId {};
    QString imageUrl {};
    QString billingCycle = QStringLiteral("once");
    std::optional<QDate> expiryDate {};
    QString stockOrigin = QStringLiteral("opening"); // or "purchase"
    QString paymentAccountId {};
    double initialStock = 0.0;
    bool onCredit = false;
    std::optional<Customer> supplier {};
    QString supplierPaidText {};
    QList<UnitEntry> sellingUnits {};
    QList<IngredientEntry> bomIngredients {};
    QList<OverheadEntry> bomOverheads {};
    QString batchYieldText = QStringLiteral("1");
    std::optional<InventoryItem> restockItem {};
    std::optional<QVariantMap> item {}; // the edited product map; none for a new product
    QString itemId {};

    bool isReturn() const { return type == QLatin1String("customerReturn"); }
    bool isManufactured() const { return type == QLatin1String("manufactured"); }
    bool isService() const { return type == QLatin1String("service"); }
    bool isEdit() const { return item.has_value(); }
    double sellVal() const;
    double buyVal() const;
    double supplierPaidVal() const;
    double bomBatchYield() const;
    double bomCostPerUnit() const;
    // Whether the form shows the stock quantity (or the quantity returned), and the purchase
    // block, for this type and business.
    bool stockShown(const QString& businessType) const;
    bool purchaseShown(const QString& businessType) const;
};

// What the save did, for the form's toast and its next state.
struct ProductSaveOutcome {
    enum class Kind {
        Invalid, // a check failed; `message` says which; nothing written
        Refused, // a right is missing; nothing written
        SwitchToRestock, // an item with that code or name exists: the form becomes its restock
        Created,
        Updated,
        Merged, // a new item's stock was added to the existing item `itemId`, `itemName`
        Restocked,
        Failed, // nothing written; `message` is the failure toast
    };
    Kind kind = Kind::Invalid;
    QString message {};
    QString itemId {};
    QString itemName {};
    bool debtRecorded = false;
    // A new manufactured product: the form shows its production-recorded view, no toast.
    bool showProductionRecorded = false;
    std::optional<InventoryItem> restockMatch {};
};

// What the save reads of the session, taken at the moment of the save.
struct ProductSaveContext {
    std::shared_ptr<SyncInventoryRepository> inventory {};
    std::function<bool(AppPermission)> can {};
    QString uid {}; // signed-in user, "" when nobody is
    QString businessId {};
    QString businessType {}; // "" when none
    std::vector<InventoryItem> currentItems {}; // the live list, for the duplicate check
    QList<MasterCategory> masterCategories {};
    std::shared_ptr<MasterCatalogRepository>
        catalog {}; // for the community submission; may be null
    std::function<QDateTime()> now {}; // local time; the clock when not given
};

// The one write path of the product form: validation, then one of three roads (restock,
// switch to restock, create or update), each written in one transaction with its money and
// debt records, then one sync request. One object per open form: its ids are drawn once, so
// a retry of a save whose outcome was not learnt finds its records and writes nothing.
class ProductSave {
public:
    ProductSave();

    // The first failing check's message in the current language, or "" when all pass. The
    // restock-quantity check applies only with a restock item.
    static QString validate(const ProductFormInput& input, const QString& businessType);

    // The item the create or update road stores.
    static InventoryItem buildItem(
        const ProductFormInput& input, const QString& businessType, const QDateTime& now);

    QCoro::Task<ProductSaveOutcome> save(ProductFormInput input, ProductSaveContext context);

    const QString& operationId() const { return operationId_; }

private:
    QCoro::Task<ProductSaveOutcome> restock(ProductFormInput input, ProductSaveContext context);
    QCoro::Task<ProductSaveOutcome> createOrUpdate(
        ProductFormInput input, ProductSaveContext context);

    QString operationId_ {};
    QString newItemId_ {};
    QString cashId_ {};
    QString debtId_ {};
};

} // namespace kivora

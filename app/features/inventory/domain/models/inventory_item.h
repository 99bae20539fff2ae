#pragma once

#include "core/utils/ordered_json.h"
#include "features/inventory/domain/models/bom_ingredient.h"
#include "features/inventory/domain/models/bom_overhead_cost.h"
#include "features/inventory/domain/models/selling_unit.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace kivora {

// One stock record: a product, a service, a perishable or manufactured good, or an item taken
// back from a customer. Its cloud document businesses/{businessId}/inventory_items/{id} is also
// the sync payload and the product map's layout.
class InventoryItem {
public:
    // Defaults are those of an item built in code; a document read fills its own defaults.
    struct Fields {
        QString id {};
        QString name {};
        QString description {};
        QString category {};
        QString categoryId {};
        QString categoryName {};
        QString sku {};
        double currentStock = 0.0;
        double reorderPoint = 0.0;
        double unitPrice = 0.0;
        double costPrice = 0.0;
        QString productType = QStringLiteral("stock");
        QString billingCycle = QStringLiteral("once");
        QString unit {};
        QString supplier {};
        QString lastRestocked {};
        QString createdAt {};
        QString updatedAt {};
        bool isActive = true;
        QString expiryDate {};
        QString batchNumber {};
        QString warrantyPeriod {};
        QString brand {};
        QList<SellingUnit> sellingUnits {};
        QString returnReason {};
        QList<BomIngredient> bomIngredients {};
        QList<BomOverheadCost> bomOverheads {};
        double bomBatchYield = 1.0;
        QString assignedToUserId {};
        QString imageUrl {};
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // The only fields a copy may replace.
    struct Changes {
        std::optional<QString> id {};
        std::optional<QString> assignedToUserId {};
        std::optional<QString> updatedAt {};
    };

    InventoryItem();
    explicit InventoryItem(Fields fields);

    // Also reads sync payloads and product maps, whose "id" and "quantity" keys are ignored.
    // A value of the wrong kind under a key throws DocumentFormatError.
    static InventoryItem fromFirestore(const QVariantMap& data, const QString& documentId);
    // Every key on every save, without the id; paired keys carry one value.
    OrderedMap toFirestore() const;
    InventoryItem copyWith(const Changes& changes) const;

    bool isService() const { return f_->productType == QLatin1String("service"); }
    bool isManufactured() const { return f_->productType == QLatin1String("manufactured"); }

    const Fields& fields() const { return *f_; }
    const QString& id() const { return f_->id; }
    const QString& name() const { return f_->name; }
    const QString& description() const { return f_->description; }
    const QString& category() const { return f_->category; }
    const QString& categoryId() const { return f_->categoryId; }
    const QString& categoryName() const { return f_->categoryName; }
    const QString& sku() const { return f_->sku; }
    double currentStock() const { return f_->currentStock; }
    double reorderPoint() const { return f_->reorderPoint; }
    double unitPrice() const { return f_->unitPrice; }
    double costPrice() const { return f_->costPrice; }
    const QString& productType() const { return f_->productType; }
    const QString& billingCycle() const { return f_->billingCycle; }
    const QString& unit() const { return f_->unit; }
    const QString& supplier() const { return f_->supplier; }
    const QString& lastRestocked() const { return f_->lastRestocked; }
    const QString& createdAt() const { return f_->createdAt; }
    const QString& updatedAt() const { return f_->updatedAt; }
    bool isActive() const { return f_->isActive; }
    const QString& expiryDate() const { return f_->expiryDate; }
    const QString& batchNumber() const { return f_->batchNumber; }
    const QString& warrantyPeriod() const { return f_->warrantyPeriod; }
    const QString& brand() const { return f_->brand; }
    const QList<SellingUnit>& sellingUnits() const { return f_->sellingUnits; }
    const QString& returnReason() const { return f_->returnReason; }
    const QList<BomIngredient>& bomIngredients() const { return f_->bomIngredients; }
    const QList<BomOverheadCost>& bomOverheads() const { return f_->bomOverheads; }
    double bomBatchYield() const { return f_->bomBatchYield; }
    const QString& assignedToUserId() const { return f_->assignedToUserId; }
    const QString& imageUrl() const { return f_->imageUrl; }

    // Whether both are copies of one item: equal without reading any field.
    bool sharesFieldsWith(const InventoryItem& other) const { return f_ == other.f_; }

    // Copies share their fields, so lists of items copy cheaply and an unchanged item compares
    // equal without reading its fields.
    friend bool operator==(const InventoryItem& a, const InventoryItem& b)
    {
        return a.f_ == b.f_ || *a.f_ == *b.f_;
    }

private:
    std::shared_ptr<const Fields> f_;
};

} // namespace kivora

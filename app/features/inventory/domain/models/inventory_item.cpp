/*
 * Converts a stored item document into an InventoryItem and back. fromFirestore gathers the values
 * in a local Fields, fills the defaults and moves the result behind a shared pointer to const, so
 * a field cannot be altered in place and a change goes through copyWith. toFirestore writes that
 * block out again, with stock, price and cost under both of their key names. The document id
 * travels apart from the map: the read takes it as an argument and the write leaves it out.
 */
#include "features/inventory/domain/models/inventory_item.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// The first key when it holds a value, else the fallback key; a fallback is never consulted
// for a first key that holds 0.
double numberWithFallback(
    const QVariantMap& data, const char* key, const char* fallbackKey, double otherwise)
{
    if (const auto v = CloudValue::strictNumber(data, key))
        return *v;
    // A null fallbackKey means the field has a single name, as with reorderPoint and
    // bomBatchYield.
    if (fallbackKey)
        if (const auto v = CloudValue::strictNumber(data, fallbackKey))
            return *v;
    return otherwise;
}

// A value that is not a list gives no entries; entries that are not maps are skipped.
template <typename T> QList<T> readList(const QVariantMap& data, const char* key)
{
    QList<T> out;
    const QVariant v = data.value(QLatin1String(key));
    if (!CloudValue::isList(v))
        return out;
    // A map entry with a value of the wrong kind is not skipped: for SellingUnit and
    // BomOverheadCost the exception from fromJson leaves this loop and ends the read of the whole
    // item.
    for (const QVariant& entry : CloudValue::toList(v))
        if (CloudValue::isMap(entry))
            out.append(T::fromJson(CloudValue::toMap(entry)));
    return out;
}

// Keeps the order of the items. An empty list is still written, as an empty list under its key.
template <typename T> QVariantList writeList(const QList<T>& items)
{
    QVariantList out;
    out.reserve(items.size());
    for (const T& item : items)
        out.append(item.toJson().toVariant());
    return out;
}

} // namespace

// Default items share one static block, so creating many allocates the fields once and they
// compare equal by pointer.
InventoryItem::InventoryItem()
{
    static const auto empty = std::make_shared<const Fields>();
    f_ = empty;
}

// Both constructors set f_, which is why the accessors dereference it without a check. Moving from
// an item leaves its f_ null, so assign to it before reading it again.
InventoryItem::InventoryItem(Fields fields)
    : f_(std::make_shared<const Fields>(std::move(fields)))
{
}

// Keys are read one by one into f, and an exception on the way leaves no half-filled item behind.
// Some defaults differ from those of Fields: a document without a unit gives "pcs", while an item
// built in code has an empty unit.
InventoryItem InventoryItem::fromFirestore(const QVariantMap& data, const QString& documentId)
{
    using V = CloudValue;
    Fields f;
    f.id = documentId;
    f.name = V::strictText(data, "name");
    f.description = V::strictText(data, "description");
    f.category = V::strictText(data, "category", QStringLiteral("General"));
    f.categoryId = V::strictText(data, "categoryId");
    const QString storedCategoryName = V::strictText(data, "categoryName");
    // A document with category "Food" and no categoryName gets "Food" for both.
    f.categoryName = storedCategoryName.isEmpty() ? f.category : storedCategoryName;
    f.sku = V::strictText(data, "sku");
    // With both keys present the first wins: currentStock 0 and stock 5 reads as 0.
    f.currentStock = numberWithFallback(data, "currentStock", "stock", 0.0);
    f.reorderPoint = numberWithFallback(data, "reorderPoint", nullptr, 0.0);
    f.unitPrice = numberWithFallback(data, "unitPrice", "sellingPrice", 0.0);
    f.costPrice = numberWithFallback(data, "costPrice", "buyingPrice", 0.0);
    f.productType = V::strictText(data, "productType", QStringLiteral("stock"));
    f.billingCycle = V::strictText(data, "billingCycle", QStringLiteral("once"));
    f.unit = V::strictText(data, "unit", QStringLiteral("pcs"));
    f.supplier = V::strictText(data, "supplier");
    f.lastRestocked = V::strictText(data, "lastRestocked");
    // Any stored value is kept as its text: a server timestamp included.
    f.createdAt = V::text(data.value(QStringLiteral("createdAt")));
    f.updatedAt = V::text(data.value(QStringLiteral("updatedAt")));
    f.isActive = V::strictBool(data, "isActive", true);
    f.expiryDate = V::strictText(data, "expiryDate");
    f.batchNumber = V::strictText(data, "batchNumber");
    f.warrantyPeriod = V::strictText(data, "warrantyPeriod");
    f.brand = V::strictText(data, "brand");
    f.sellingUnits = readList<SellingUnit>(data, "sellingUnits");
    f.returnReason = V::strictText(data, "returnReason");
    f.bomIngredients = readList<BomIngredient>(data, "bomIngredients");
    f.bomOverheads = readList<BomOverheadCost>(data, "bomOverheads");
    // The default is 1, not 0, matching Fields and the value toFirestore falls back to.
    f.bomBatchYield = numberWithFallback(data, "bomBatchYield", nullptr, 1.0);
    f.assignedToUserId = V::strictText(data, "assignedToUserId");
    f.imageUrl = V::strictText(data, "imageUrl");
    return InventoryItem(std::move(f));
}

OrderedMap InventoryItem::toFirestore() const
{
    // One name goes under both category keys. An item with category "Food" and categoryName
    // "Drinks" is saved as "Drinks" twice, so after a read its category() is "Drinks" too.
    const QString category = f_->categoryName.isEmpty() ? f_->category : f_->categoryName;
    const double stock = Money::finiteOr(f_->currentStock);
    const double price = Money::finiteOr(f_->unitPrice);
    const double cost = Money::finiteOr(f_->costPrice);
    return OrderedMap {
        { u"name"_s, f_->name },
        { u"description"_s, f_->description },
        { u"category"_s, category },
        { u"categoryId"_s, f_->categoryId },
        { u"categoryName"_s, category },
        { u"sku"_s, f_->sku },
        { u"currentStock"_s, stock },
        { u"stock"_s, stock },
        { u"reorderPoint"_s, Money::finiteOr(f_->reorderPoint) },
        { u"unitPrice"_s, price },
        { u"sellingPrice"_s, price },
        { u"costPrice"_s, cost },
        { u"buyingPrice"_s, cost },
        { u"productType"_s, f_->productType },
        { u"billingCycle"_s, f_->billingCycle },
        { u"unit"_s, f_->unit },
        { u"supplier"_s, f_->supplier },
        { u"lastRestocked"_s, f_->lastRestocked },
        { u"createdAt"_s, f_->createdAt },
        { u"updatedAt"_s, f_->updatedAt },
        { u"isActive"_s, f_->isActive },
        { u"expiryDate"_s, f_->expiryDate },
        { u"batchNumber"_s, f_->batchNumber },
        { u"warrantyPeriod"_s, f_->warrantyPeriod },
        { u"brand"_s, f_->brand },
        { u"sellingUnits"_s, writeList(f_->sellingUnits) },
        { u"returnReason"_s, f_->returnReason },
        { u"bomIngredients"_s, writeList(f_->bomIngredients) },
        { u"bomOverheads"_s, writeList(f_->bomOverheads) },
        { u"bomBatchYield"_s, Money::finiteOr(f_->bomBatchYield, 1.0) },
        { u"assignedToUserId"_s, f_->assignedToUserId },
        { u"imageUrl"_s, f_->imageUrl },
    };
}

// An unset optional keeps the old value, while one holding an empty string clears the field, for
// instance to remove an assigned user. Even with no changes the result has its own block, so
// sharesFieldsWith is false although the two compare equal.
InventoryItem InventoryItem::copyWith(const Changes& changes) const
{
    Fields f = *f_;
    if (changes.id)
        f.id = *changes.id;
    if (changes.assignedToUserId)
        f.assignedToUserId = *changes.assignedToUserId;
    if (changes.updatedAt)
        f.updatedAt = *changes.updatedAt;
    return InventoryItem(std::move(f));
}

} // namespace kivora

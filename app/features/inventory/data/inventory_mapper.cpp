/*
 * Turns stock items into local table rows and back, without touching the database itself. On the
 * way out, toCompanion and toUpdateCompanion both start from commonColumns, which packs the fields
 * that have no column into the text made by metadataJson; on the way back, fromRow decodes that
 * text and reads it key by key. The metadata keys are spelled once in metadataJson and once in
 * fromRow, so a key renamed on one side reads as its default on the other without an error.
 */
#include "features/inventory/data/inventory_mapper.h"

#include "core/sync/outbox_write_scope.h"
#include "core/sync/sync_clock.h"
#include "core/utils/document_format_error.h"
#include "core/utils/money.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// Readers of the metadata object. A missing or null key gives the default; any other kind
// than the key's own is a format error, never a silent "" or 0.
QString metaText(const QJsonObject& meta, QLatin1StringView key, const QString& fallback = {})
{
    const QJsonValue v = meta.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        throw DocumentFormatError(key, u"a text"_s);
    return v.toString();
}

// The fallback serves two cases: a missing or null key, and a number that finiteOr turns down.
double metaNumber(const QJsonObject& meta, QLatin1StringView key, double fallback)
{
    const QJsonValue v = meta.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isDouble())
        throw DocumentFormatError(key, u"a number"_s);
    return Money::finiteOr(v.toDouble(), fallback);
}

// More lenient than the two readers above: a value that is not an array gives an empty list, and
// entries that are not objects are skipped, so [{…}, 3, {…}] gives two items.
template <typename T> QList<T> metaList(const QJsonObject& meta, QLatin1StringView key)
{
    QList<T> out;
    const QJsonValue v = meta.value(key);
    if (!v.isArray())
        return out;
    const QJsonArray list = v.toArray();
    for (const QJsonValue entry : list)
        if (entry.isObject())
            out.append(T::fromJson(entry.toObject().toVariantMap()));
    return out;
}

// The counterpart of metaList: what toJson of T writes here is read back by T::fromJson, so the
// two must agree on their keys.
template <typename T> QVariantList jsonList(const QList<T>& items)
{
    QVariantList out;
    out.reserve(items.size());
    for (const T& item : items)
        out.append(item.toJson().toVariant());
    return out;
}

// Text that does not parse gives a null document, so broken JSON, an empty text and a top-level
// array all end as an empty object; fromRow then uses its defaults and the row is still readable.
QJsonObject decodeMeta(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

// The columns every full write sets, stock columns aside.
InventoryTableCompanion commonColumns(const InventoryItem& item, const QString& businessId,
    qint64 createdAtMs, qint64 localVersion, const QString& syncStatus)
{
    InventoryTableCompanion row;
    // Each call draws a new id for an item without one, so two companions built from the same such
    // item get different ids unless the caller carries the first id over.
    row.id = item.id().isEmpty() ? newUuid() : item.id();
    row.businessId = businessId;
    row.name = item.name();
    row.sku = item.sku();
    // The column is a copy of the sku and fromRow does not read it, so a code put only in this
    // column is replaced by the next full write.
    row.barcode = item.sku();
    // The readable name wins over the category field: categoryName "Drinks" with category "c7" is
    // stored as "Drinks", and fromRow then gives "Drinks" as the category. The categoryId survives
    // apart, in the metadata.
    row.category = item.categoryName().isEmpty() ? item.category() : item.categoryName();
    row.unit = item.unit();
    row.lowStockThreshold = Money::finiteOr(item.reorderPoint());
    row.unitPrice = Money::finiteOr(item.unitPrice());
    row.costPrice = Money::finiteOr(item.costPrice());
    row.description = item.description();
    row.imageUrl = item.imageUrl();
    row.isActive = qint64(item.isActive() ? 1 : 0);
    row.metadata = InventoryMapper::metadataJson(item);
    row.createdAt = createdAtMs;
    // The time of this call, not the item's own updatedAt; createdAt, by contrast, is the caller's
    // to keep.
    row.updatedAt = microsToMillis(systemMicros());
    row.syncStatus = syncStatus;
    row.localVersion = localVersion;
    // Set explicitly, so a full write over a row marked deleted makes it live again.
    row.isDeleted = qint64(0);
    return row;
}

} // namespace

InventoryItem InventoryMapper::fromFirestore(const QVariantMap& data, const QString& documentId)
{
    return InventoryItem::fromFirestore(data, documentId);
}

// A yield that is not finite is written as 1.0, the same default fromRow uses when the key is
// missing, so both directions agree.
QString InventoryMapper::metadataJson(const InventoryItem& item)
{
    const OrderedMap meta {
        { u"categoryId"_s, item.categoryId() },
        { u"categoryName"_s, item.categoryName() },
        { u"productType"_s, item.productType() },
        { u"billingCycle"_s, item.billingCycle() },
        { u"supplier"_s, item.supplier() },
        { u"lastRestocked"_s, item.lastRestocked() },
        { u"expiryDate"_s, item.expiryDate() },
        { u"batchNumber"_s, item.batchNumber() },
        { u"warrantyPeriod"_s, item.warrantyPeriod() },
        { u"brand"_s, item.brand() },
        { u"sellingUnits"_s, jsonList(item.sellingUnits()) },
        { u"returnReason"_s, item.returnReason() },
        { u"bomIngredients"_s, jsonList(item.bomIngredients()) },
        { u"bomOverheads"_s, jsonList(item.bomOverheads()) },
        { u"bomBatchYield"_s, Money::finiteOr(item.bomBatchYield(), 1.0) },
        { u"assignedToUserId"_s, item.assignedToUserId() },
    };
    return OrderedJson::text(meta);
}

InventoryTableCompanion InventoryMapper::toCompanion(const InventoryItem& item,
    const QString& businessId, qint64 createdAtMs, qint64 localVersion,
    std::optional<qint64> serverUpdatedAtMs, const QString& syncStatus)
{
    InventoryTableCompanion row
        = commonColumns(item, businessId, createdAtMs, localVersion, syncStatus);
    row.quantity = Money::finiteOr(item.currentStock());
    // States the stock as settled, with nothing pending. Over a row that still has a pending
    // change this would lose it, which is why such rows are written with toUpdateCompanion or left
    // alone.
    row.quantityDelta = 0.0;
    row.serverUpdatedAt = serverUpdatedAtMs;
    return row;
}

InventoryTableCompanion InventoryMapper::toUpdateCompanion(const InventoryItem& item,
    const QString& businessId, qint64 createdAtMs, qint64 localVersion, const QString& syncStatus)
{
    // A column added to commonColumns reaches both kinds of write; one that must survive an update
    // belongs in toCompanion alone.
    return commonColumns(item, businessId, createdAtMs, localVersion, syncStatus);
}

QString InventoryMapper::localIsoMillis(qint64 ms)
{
    // The text carries no offset and follows the device's time zone: 0 gives
    // "1970-01-01T01:00:00.000" on a device at UTC+1.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

InventoryItem InventoryMapper::fromRow(const InventoryTableData& row)
{
    // Decoding never fails, but metaText and metaNumber below can throw, so a caller reading many
    // rows has to catch per row if one bad row must not stop the rest.
    const QJsonObject meta = decodeMeta(row.metadata);
    InventoryItem::Fields f;
    f.id = row.id;
    f.name = row.name;
    f.description = row.description;
    f.category = row.category;
    f.sku = row.sku;
    f.unit = row.unit;
    f.imageUrl = row.imageUrl;
    f.currentStock = row.quantity;
    f.reorderPoint = row.lowStockThreshold;
    f.unitPrice = row.unitPrice;
    f.costPrice = row.costPrice;
    f.isActive = row.isActive == 1;

    f.categoryId = metaText(meta, "categoryId"_L1);
    // Present in the metadata wins, even when empty.
    f.categoryName = meta.contains("categoryName"_L1) && !meta.value("categoryName"_L1).isNull()
        ? metaText(meta, "categoryName"_L1)
        : row.category;
    // The defaults here and on the next line stand in for a missing or null key only; an empty
    // text written by metadataJson stays empty.
    f.productType = metaText(meta, "productType"_L1, u"stock"_s);
    f.billingCycle = metaText(meta, "billingCycle"_L1, u"once"_s);
    f.supplier = metaText(meta, "supplier"_L1);
    f.lastRestocked = metaText(meta, "lastRestocked"_L1);
    f.expiryDate = metaText(meta, "expiryDate"_L1);
    f.batchNumber = metaText(meta, "batchNumber"_L1);
    f.warrantyPeriod = metaText(meta, "warrantyPeriod"_L1);
    f.brand = metaText(meta, "brand"_L1);
    f.returnReason = metaText(meta, "returnReason"_L1);
    f.assignedToUserId = metaText(meta, "assignedToUserId"_L1);
    f.bomBatchYield = metaNumber(meta, "bomBatchYield"_L1, 1.0);
    f.sellingUnits = metaList<SellingUnit>(meta, "sellingUnits"_L1);
    f.bomIngredients = metaList<BomIngredient>(meta, "bomIngredients"_L1);
    f.bomOverheads = metaList<BomOverheadCost>(meta, "bomOverheads"_L1);

    f.createdAt = localIsoMillis(row.createdAt);
    f.updatedAt = localIsoMillis(row.updatedAt);
    return InventoryItem(std::move(f));
}

} // namespace kivora

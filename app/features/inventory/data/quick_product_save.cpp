/*
 * Turns the typed text of a small product form into a stock item and saves it through the
 * inventory repository. Input is validated first, then the permission and the repository are
 * checked, and only then is the item built and written. The item id and operation id drawn in the
 * constructor are reused by each call on the same object, which is what lets a repeated save be
 * recognised. Refusals and caught exceptions come back as an outcome with a message.
 */
#include "features/inventory/data/quick_product_save.h"

#include "core/services/localization_service.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/money.h"

#include <QDebug>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// A service holds no stock. Text that is not a whole number counts as one piece: "12" gives 12,
// while "" and "2.5" both give 1.
int stockOf(const QuickProductInput& in)
{
    if (in.isService)
        return 0;
    bool ok = false;
    const int n = in.stockText.trimmed().toInt(&ok);
    return ok ? n : 1;
}

QuickProductOutcome outcomeOf(QuickProductOutcome::Kind kind, const QString& message)
{
    QuickProductOutcome out;
    out.kind = kind;
    out.message = message;
    return out;
}

} // namespace

QuickProductSave::QuickProductSave()
    : itemId_(newUuid())
    , operationId_(newUuid())
{
}

QString QuickProductSave::validate(const QuickProductInput& in)
{
    if (in.name.trimmed().isEmpty())
        return tr2("Enter product name", "Ingiza jina la bidhaaa");
    // Negating the comparison makes a NaN fail along with zero and negative prices.
    if (!(Money::parseTyped(in.priceText) > 0))
        return tr2("Enter a valid price", "Ingiza bei sahihi");
    return {};
}

InventoryItem QuickProductSave::buildItem(const QuickProductInput& in, const QString& id, const QDateTime& now)
{
    InventoryItem::Fields f;
    f.id = id;
    f.name = in.name.trimmed();
    const QString category = in.category.trimmed();
    f.category = category.isEmpty() ? u"General"_s : category;
    f.sku = in.sku.trimmed();
    f.currentStock = stockOf(in);
    f.reorderPoint = in.isService ? 0 : 5;
    f.unitPrice = Money::parseTyped(in.priceText);
    f.productType = in.isService ? u"service"_s : u"stock"_s;
    f.billingCycle = u"once"_s;
    f.unit = in.unit;
    const QString at = now.toString(Qt::ISODateWithMs);
    f.createdAt = at;
    f.updatedAt = at;
    f.isActive = true;
    f.bomBatchYield = 1;
    return InventoryItem(std::move(f));
}

QCoro::Task<QuickProductOutcome> QuickProductSave::save(QuickProductInput input, ProductSaveContext context)
{
    const QString invalid = validate(input);
    if (!invalid.isEmpty())
        co_return outcomeOf(QuickProductOutcome::Kind::Invalid, invalid);
    if (!context.can || !context.can(AppPermission::addStock) || !context.inventory)
        co_return outcomeOf(QuickProductOutcome::Kind::Refused,
            tr2("You do not have permission for this.", "Huna ruhusa ya kufanya hili."));
    const QDateTime now = context.now ? context.now() : QDateTime::currentDateTime();
    // Because the item already has an id, saveStep does not treat it as new and skips the search
    // for a matching product.
    const InventoryItem item = buildItem(input, itemId_, now);
    InventorySave request;
    request.item = item;
    request.operationId = operationId_;
    try {
        // Holds the repository alive across the await, as its tasks require.
        const std::shared_ptr<SyncInventoryRepository> repo = context.inventory;
        co_await repo->save(request);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Sale] Quick add failed:" << e.what();
        co_return outcomeOf(QuickProductOutcome::Kind::Failed,
            tr2("Failed to add product", "Imeshindikana kuongeza bidhaaa"));
    }
    QuickProductOutcome out;
    // Read from the built item, not the input, so the caller gets the trimmed name and the default
    // category as they were saved.
    out.product = QVariantMap {
        { u"id"_s, item.id() },
        { u"name"_s, item.name() },
        { u"unitPrice"_s, item.unitPrice() },
        { u"category"_s, item.category() },
        { u"currentStock"_s, int(item.currentStock()) },
        { u"productType"_s, item.productType() },
        { u"unit"_s, item.unit() },
    };
    co_return out;
}

} // namespace kivora

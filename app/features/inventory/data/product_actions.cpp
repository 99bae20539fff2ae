/*
 * Carries out the stock screens' single-product writes, a delete and a change of assignee, as
 * coroutines that report how they ended. Both go the same way: an empty id is Ignored, a missing
 * right is Refused with a message, and only then is the repository called. Any std::exception from
 * the repository is logged with the product id and turned into Failed, so a caller reads the
 * outcome kind and does not catch such errors itself. A reassign first reads the stored item and
 * saves a changed copy of it, while a delete goes straight to the repository.
 */
#include "features/inventory/data/product_actions.h"

#include "core/services/localization_service.h"

#include <QLoggingCategory>

#include <exception>

namespace kivora {

Q_DECLARE_LOGGING_CATEGORY(lcInventory)

namespace {

ProductActionOutcome outcomeOf(ProductActionOutcome::Kind kind, QString message = {})
{
    return ProductActionOutcome { kind, std::move(message) };
}

} // namespace

ProductActions::ProductActions(
    std::shared_ptr<SyncInventoryRepository> inventory, PermissionService permissions)
    : inventory_(std::move(inventory))
    , permissions_(std::move(permissions))
{
}

QCoro::Task<ProductActionOutcome> ProductActions::remove(QString id) const
{
    if (id.isEmpty())
        co_return outcomeOf(ProductActionOutcome::Kind::Ignored);
    if (!permissions_.can(AppPermission::deleteStock))
        co_return outcomeOf(ProductActionOutcome::Kind::Refused,
            tr2("You do not have permission for this.", "Huna ruhusa ya kufanya hili."));
    const auto inventory = inventory_; // kept alive across the write
    try {
        // A null repository is thrown as an error on purpose: it then takes the same path as a
        // failed write, with one log line and one Failed outcome.
        if (!inventory)
            throw std::logic_error("no stock repository");
        auto task = inventory->remove(id);
        co_await task;
    } catch (const std::exception& error) {
        qCWarning(lcInventory).noquote() << "delete of" << id << "failed:" << error.what();
        co_return outcomeOf(ProductActionOutcome::Kind::Failed,
            tr2("Failed to delete. Try again.", "Imeshindikana kufuta. Jaribu tena."));
    }
    co_return outcomeOf(
        ProductActionOutcome::Kind::Done, tr2("Product deleted", "Bidhaa imefutwa"));
}

QCoro::Task<ProductActionOutcome> ProductActions::reassign(
    QString id, QString assignee, QString updatedAt) const
{
    if (id.isEmpty())
        co_return outcomeOf(ProductActionOutcome::Kind::Ignored);
    if (!permissions_.can(AppPermission::editStock))
        co_return outcomeOf(ProductActionOutcome::Kind::Refused,
            tr2("You do not have permission for this.", "Huna ruhusa ya kufanya hili."));
    const auto inventory = inventory_;
    try {
        if (!inventory)
            throw std::logic_error("no stock repository");
        auto read = inventory->getById(id);
        const std::optional<InventoryItem> item = co_await read;
        // The product may have been deleted since the screen listed it; nothing is saved then, so
        // the save cannot bring it back.
        if (!item)
            co_return outcomeOf(ProductActionOutcome::Kind::Ignored);
        // Only these two fields are set as changes; the other fields come from the item just read,
        // not from what the screen last showed.
        InventoryItem::Changes changes;
        changes.assignedToUserId = assignee;
        changes.updatedAt = updatedAt;
        // No opened stock: the update leaves the stock as stored.
        auto task = inventory->save(InventorySave { item->copyWith(changes) });
        co_await task;
    } catch (const std::exception& error) {
        qCWarning(lcInventory).noquote() << "reassign of" << id << "failed:" << error.what();
        co_return outcomeOf(ProductActionOutcome::Kind::Failed,
            tr2("Failed to update. Try again.", "Imeshindikana. Jaribu tena."));
    }
    co_return outcomeOf(ProductActionOutcome::Kind::Done);
}

} // namespace kivora

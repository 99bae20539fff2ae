/*
 * Checks the product form, turns it into an item, and writes the item together with the cash
 * withdrawal and supplier debt its purchase causes. A save first validates, then either restocks a
 * chosen item, answers that a new item matches an existing one, or creates or updates. Both
 * writing paths work out the money, check the rights, and build their records before handing one
 * piece of work to the offline-first writer, so stock and money records share a write scope. The
 * ids made in the constructor stay the same for the object's life, so a repeated save carries the
 * same operation id. Listeners are notified only after the write has succeeded.
 */
#include "features/inventory/data/product_save.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/services/localization_service.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "features/catalog/data/master_catalog_repository.h"
#include "features/product/domain/business_product_config.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/debt_step.h"

#include <QDebug>

#include <algorithm>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// Two decimals when the quantity has a fraction, else none.
QString quantityText(double q)
{
    return q == std::trunc(q) ? Money::fixed(q, 0) : Money::fixed(q, 2);
}

QString dayText(const QDate& d)
{
    return d.toString(u"yyyy-MM-dd"_s);
}

QString nowText(const QDateTime& now)
{
    return now.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

// A product map text that is present must be text.
QString mapText(const std::optional<QVariantMap>& map, const char* key)
{
    // Without a stored map, as for a new item, the text is simply empty.
    if (!map)
        return {};
    return CloudValue::strictText(*map, key);
}

ProductSaveOutcome outcomeOf(ProductSaveOutcome::Kind kind, const QString& message)
{
    ProductSaveOutcome out;
    out.kind = kind;
    out.message = message;
    return out;
}

QString permissionMessage()
{
    return tr2("You do not have permission for this.", "Huna ruhusa ya kufanya hili.");
}

// The default value means that no money moves, and callers use it when a purchase does not apply.
// When withdraw is set, withdrawal is the amount that leaves the account; when payable is set,
// cost minus paidNow is what stays owed.
struct Purchase {
    double cost = 0.0;
    double paidNow = 0.0;
    bool withdraw = false;
    double withdrawal = 0.0;
    bool payable = false;
};

// The money side of a purchase of `quantity` units: what is paid from the account now and
// what is owed to the supplier.
Purchase purchaseOf(const ProductFormInput& in, double quantity)
{
    Purchase p;
    // Written as !(x > 0) so that NaN is turned away along with zero and negative values. Past
    // this line the cost is a positive product.
    if (in.stockOrigin != QLatin1String("purchase") || !(in.buyVal() > 0) || !(quantity > 0))
        return p;
    p.cost = in.buyVal() * quantity;
    if (in.onCredit) {
        // For 10 units at 100 on credit with 300 paid, the cost is 1000, 300 is withdrawn and 700
        // stays owed. A typed 1500 is cut to 1000, which leaves no debt.
        p.paidNow = std::clamp(in.supplierPaidVal(), 0.0, p.cost);
        p.withdraw = p.paidNow > 0 && !in.paymentAccountId.isEmpty();
        p.withdrawal = p.paidNow;
        p.payable = p.cost - p.paidNow > 0;
    } else {
        // Paid in full, so the whole cost leaves the account. paidNow stays 0 here, which does no
        // harm as only a debt record reads it.
        p.withdraw = !in.paymentAccountId.isEmpty();
        p.withdrawal = p.cost;
    }
    return p;
}

CashTransaction withdrawalOf(
    const QString& id, const QString& account, double amount, const QString& text, const QDate& day)
{
    CashTransaction::Fields f;
    f.id = id;
    f.type = CashTransactionType::withdrawal;
    f.amount = amount;
    f.fromAccountId = account;
    f.description = text;
    f.date = dayText(day);
    f.activityCategory = u"operating"_s;
    return CashTransaction(f);
}

Debt payableOf(const QString& id, const ProductFormInput& in, const Purchase& p,
    const QString& note, const QString& uid, const QDateTime& now)
{
    // Callers build this record whether or not anything is owed, and write it only when p.payable
    // is set. That is why a missing supplier has to be tolerated here.
    Debt::Fields f;
    f.id = id;
    if (in.supplier) {
        f.partyName = in.supplier->name();
        f.partyPhone = in.supplier->phone();
        f.partyId = in.supplier->id();
    }
    f.type = DebtType::payable;
    // The debt carries the full cost with the part already paid beside it, not just the remainder:
    // 1000 and 300, not 700.
    f.originalAmount = p.cost;
    f.paidAmount = p.paidNow;
    // Due 30 days from now. The product is 2,592,000,000 ms, more than a 32-bit int can hold, so
    // the 64-bit cast on the first factor is needed.
    f.dueDate = dayText(now.addMSecs(qint64(30) * 24 * 3600 * 1000).date());
    f.status = DebtStatus::current;
    f.note = note;
    f.createdBy = uid;
    f.createdAt = nowText(now);
    f.interestPeriod = u"monthly"_s;
    f.interestType = u"simple"_s;
    return Debt(f);
}

} // namespace

// Form values.

double ProductFormInput::UnitEntry::price() const
{
    return Money::parseTyped(priceText);
}

SellingUnit ProductFormInput::UnitEntry::toModel() const
{
    bool ok = false;
    // A quantity that is not a whole number, such as an empty text or "1.5", counts as 1.
    const int q = qtyText.trimmed().toInt(&ok);
    return SellingUnit(
        { .name = name.trimmed(), .qty = ok ? q : 1, .price = price(), .costPrice = costPrice });
}

double ProductFormInput::IngredientEntry::qty() const
{
    return Money::parseOr(qtyText, 0.0);
}

double ProductFormInput::IngredientEntry::cost() const
{
    return Money::parseTyped(costText);
}

double ProductFormInput::OverheadEntry::amount() const
{
    return Money::parseTyped(amountText);
}

double ProductFormInput::sellVal() const
{
    return Money::parseTyped(sellText);
}

double ProductFormInput::bomBatchYield() const
{
    // The floor of 0.01 keeps the division in bomCostPerUnit from dividing by zero while the field
    // is empty or half typed.
    return std::max(Money::parseOr(batchYieldText, 0.0), 0.01);
}

double ProductFormInput::bomCostPerUnit() const
{
    // Ingredients count quantity times price, overheads count once per batch, and the sum is
    // spread over the yield. 2 at 500, 1 at 300 and 200 of overheads make 1500, so a yield of 10
    // gives 150 a unit.
    double total = 0.0;
    for (const IngredientEntry& e : bomIngredients)
        total += e.qty() * e.cost();
    for (const OverheadEntry& e : bomOverheads)
        total += e.amount();
    return total / bomBatchYield();
}

double ProductFormInput::buyVal() const
{
    // The buying price of a made good follows from its bill; the typed buying price is not looked
    // at.
    return isManufactured() ? bomCostPerUnit() : Money::parseTyped(buyText);
}

double ProductFormInput::supplierPaidVal() const
{
    return Money::parseTyped(supplierPaidText);
}

bool ProductFormInput::stockShown(const QString& businessType) const
{
    // The order matters: a return is answered before the type checks and the business setting can
    // hide the field. A made good shows its stock only during a restock.
    if (isReturn())
        return true; // the quantity returned
    if (isService() || (isManufactured() && !restockItem))
        return false;
    return BusinessProductConfig::forBusinessType(businessType).showStock;
}

bool ProductFormInput::purchaseShown(const QString& businessType) const
{
    // A return and a made good are not bought from a supplier, so neither can lead to a withdrawal
    // or a debt.
    return !isReturn() && !isManufactured() && stockShown(businessType);
}

// Validation.

QString ProductSave::validate(const ProductFormInput& in, const QString& businessType)
{
    // The checks run in a fixed order and the first failure gives the message; an empty result
    // means the form is valid. The later steps rely on this, for instance on a restock quantity
    // above zero.
    if (in.name.trimmed().isEmpty())
        return tr2("Enter product name", "Ingiza jina la bidhaa");
    if (!in.isReturn() && !(in.sellVal() > 0))
        return tr2("Enter a selling price", "Ingiza bei ya kuuza");
    if (in.isManufactured()) {
        if (in.bomIngredients.isEmpty())
            return tr2("Add at least one ingredient", "Ongeza kiungo kimoja angalau");
        for (const auto& row : in.bomIngredients) {
            if (row.name.trimmed().isEmpty())
                return tr2("Each ingredient needs a name", "Kila kiungo kinahitaji jina");
            if (!(row.cost() > 0))
                return tr2("Enter a buying price for each ingredient",
                    "Ingiza bei ya ununuzi kwa kila kiungo");
        }
        // The typed text is checked, not bomBatchYield(), because that getter lifts a missing
        // yield to 0.01 and the gap would go unnoticed.
        if (!(Money::parseOr(in.batchYieldText, 0.0) > 0))
            return tr2("Enter a batch yield greater than 0", "Ingiza matokeo ya kundi zaidi ya 0");
    }
    // Either the business type or the product type can demand the date. Returns and made goods are
    // exempt from both.
    if (!in.isReturn() && !in.isManufactured()
        && (BusinessProductConfig::forBusinessType(businessType).expiryRequired
            || in.type == QLatin1String("perishable"))
        && !in.expiryDate)
        return tr2("Expiry date is required", "Tarehe ya mwisho inahitajika");
    // Selling units left over from another type are ignored for a service, just as buildItem
    // leaves them out.
    if (!in.isService()) {
        for (const auto& row : in.sellingUnits) {
            if (row.name.trimmed().isEmpty())
                return tr2("Each selling unit needs a name", "Kila kitengo kinahitaji jina");
            if (!(row.price() > 0))
                return tr2("Enter a price for each selling unit", "Ingiza bei kwa kila kitengo");
        }
    }
    // Purchases count only where the form shows them.
    const bool purchase = in.purchaseShown(businessType)
        && in.stockOrigin == QLatin1String("purchase") && in.buyVal() > 0;
    // On credit an account is needed only when something is paid at once; a purchase owed in full
    // needs just the supplier.
    if (purchase && in.onCredit) {
        if (!in.supplier)
            return tr2("Select a supplier", "Chagua msambazaji");
        if (in.supplierPaidVal() > 0 && in.paymentAccountId.isEmpty())
            return tr2("Select a payment account for the amount paid",
                "Chagua akaunti ya malipo kwa kiasi kilicholipwa");
    }
    const double restockQty = Money::parseOr(in.stockText, 0.0);
    if (in.restockItem && !(restockQty > 0))
        return tr2("Enter quantity to add", "Ingiza kiasi cha kuongeza");
    // Money paid in full has to come out of an account, else the books show stock bought for
    // nothing.
    if (purchase && !in.onCredit && in.paymentAccountId.isEmpty()) {
        // An edit buys only what it adds: opened at 20 and set to 26, it buys 6; set to 15, it
        // buys nothing and needs no account. createOrUpdate works out the same amount for its
        // money records, so the two must stay in step.
        const double bought = in.restockItem ? restockQty
            : in.isEdit() ? std::max(Money::parseOr(in.stockText, 0.0) - in.initialStock, 0.0)
                          : Money::parseOr(in.stockText, 0.0);
        if (bought > 0)
            return tr2("Select a payment account for the amount paid",
                "Chagua akaunti ya malipo kwa kiasi kilicholipwa");
    }
    return {};
}

// The saved item.

InventoryItem ProductSave::buildItem(
    const ProductFormInput& in, const QString& businessType, const QDateTime& now)
{
    const bool stocked = in.stockShown(businessType);
    InventoryItem::Fields f;
    f.id = in.itemId;
    f.name = in.name.trimmed();
    // The form has no description field: an edit keeps the stored one.
    f.description = mapText(in.item, "description");
    // The category name is put in both category fields, so they agree in the saved item.
    f.category = in.categoryName.isEmpty() ? tr2("General", "Jumla") : in.categoryName;
    f.categoryId = in.categoryId;
    f.categoryName = f.category;
    f.sku = in.sku.trimmed();
    // A hidden stock field gives 0 here. On an edit that does not wipe the stored stock, because
    // createOrUpdate then passes no opened stock and the update leaves the quantity alone.
    f.currentStock = stocked ? Money::parseOr(in.stockText, 0.0) : 0.0;
    // Only these types carry a reorder point; for the others it is cleared, even if the stored
    // item had one.
    const bool hasReorder = in.type == QLatin1String("stock")
        || in.type == QLatin1String("perishable") || in.isManufactured();
    if (!hasReorder) {
        f.reorderPoint = 0;
    } else if ((stocked || in.isManufactured()) && !in.isReturn()) {
        // A made good's reorder point sits in its bill's section, shown whatever the stock.
        f.reorderPoint = Money::parseOr(in.reorderText, 5.0);
    } else if (in.item) {
        // Hidden: the stored threshold stays.
        f.reorderPoint = CloudValue::number(in.item->value(u"reorderPoint"_s));
    } else {
        f.reorderPoint = 0;
    }
    f.unitPrice = in.sellVal();
    f.costPrice = in.isManufactured() ? in.bomCostPerUnit() : in.buyVal();
    f.productType = in.type;
    f.billingCycle = in.isService() ? in.billingCycle : u"once"_s;
    f.unit = in.unit;
    // These texts come from the stored map, so an edit keeps them. The supplier picked in the form
    // goes into the debt record, not into this field.
    f.supplier = mapText(in.item, "supplier");
    f.lastRestocked = mapText(in.item, "lastRestocked");
    const QString storedCreatedAt = mapText(in.item, "createdAt");
    // The creation time survives an edit; only an item without one gets the current time.
    f.createdAt = storedCreatedAt.isEmpty() ? nowText(now) : storedCreatedAt;
    f.updatedAt = nowText(now);
    f.isActive = true;
    f.expiryDate = in.expiryDate ? dayText(*in.expiryDate) : QString();
    f.batchNumber = in.batchNumber.trimmed();
    f.warrantyPeriod = in.warranty.trimmed();
    f.brand = in.brand.trimmed();
    if (!in.isService())
        for (const auto& row : in.sellingUnits) {
            const SellingUnit unit = row.toModel();
            // validate has already refused such rows in a save, so this filter matters when an
            // item is built without that check.
            if (!unit.name().isEmpty() && unit.price() > 0)
                f.sellingUnits.append(unit);
        }
    f.returnReason = in.returnReason.trimmed();
    // validate demands ingredient names only for made goods, so other types can arrive here with
    // unnamed rows, which are dropped. Overheads have no check of their own and are filtered the
    // same way below.
    for (const auto& row : in.bomIngredients)
        if (!row.name.trimmed().isEmpty())
            f.bomIngredients.append(BomIngredient({ .name = row.name.trimmed(),
                .matId = row.matId,
                .qty = row.qty(),
                .unit = row.unit,
                .costPer = row.cost() }));
    for (const auto& row : in.bomOverheads)
        if (!row.desc.trimmed().isEmpty())
            f.bomOverheads.append(
                BomOverheadCost({ .desc = row.desc.trimmed(), .amount = row.amount() }));
    // Other types get a yield of 1, not the 0.01 that the getter would give for an empty field.
    f.bomBatchYield = in.isManufactured() ? in.bomBatchYield() : 1.0;
    f.assignedToUserId = in.isService() ? in.assignedToUserId : QString();
    f.imageUrl = in.imageUrl;
    return InventoryItem(std::move(f));
}

// The save.

ProductSave::ProductSave()
    : operationId_(newUuid())
    , newItemId_(newUuid())
    , cashId_(newUuid())
    , debtId_(newUuid())
{
}

// Use one ProductSave for one form submission. Its operation, item, cash and debt ids are fixed at
// construction, so calling this again after a failure repeats the same operation, while a new
// object would count as a new one. Input and context are taken by value because the coroutine
// outlives the call.
QCoro::Task<ProductSaveOutcome> ProductSave::save(
    ProductFormInput input, ProductSaveContext context)
{
    // The clock can be handed in by the caller; without one, local time is used.
    if (!context.now)
        context.now = [] { return QDateTime::currentDateTime(); };
    const QString invalid = validate(input, context.businessType);
    if (!invalid.isEmpty())
        co_return outcomeOf(ProductSaveOutcome::Kind::Invalid, invalid);

    // The form has already settled on an existing item, so the search for a match below is
    // skipped.
    if (input.restockItem) {
        auto task = restock(std::move(input), std::move(context));
        co_return co_await task;
    }
    if (!input.isEdit() && !input.isReturn()) {
        // A new item whose code or name is in use becomes a restock of that item.
        const QString sku = input.sku.trimmed();
        // Names match regardless of case, while codes must match exactly apart from blanks around
        // the typed one.
        const QString name = input.name.trimmed().toLower();
        const InventoryItem* match = nullptr;
        if (!sku.isEmpty())
            for (const InventoryItem& it : context.currentItems)
                if (!it.sku().isEmpty() && it.sku() == sku) {
                    match = &it;
                    break;
                }
        // A code match wins: if the code belongs to one item and the name to another, the item
        // with the code is offered.
        if (!match)
            for (const InventoryItem& it : context.currentItems)
                if (it.name().toLower() == name) {
                    match = &it;
                    break;
                }
        // Nothing is written on this path. The caller gets the matching item and has to save again
        // with it as the restock item and a quantity. The pointer refers into
        // context.currentItems, so its values are copied out before the context is moved further
        // down.
        if (match && !match->id().isEmpty()) {
            ProductSaveOutcome out;
            out.kind = ProductSaveOutcome::Kind::SwitchToRestock;
            out.itemId = match->id();
            out.itemName = match->name();
            out.restockMatch = *match;
            out.message = u"\"%1\""_s.arg(match->name())
                + tr2(" already exists — enter how many to add",
                    " tayari ipo — ingiza kiasi cha kuongeza");
            co_return out;
        }
    }
    auto task = createOrUpdate(std::move(input), std::move(context));
    co_return co_await task;
}

QCoro::Task<ProductSaveOutcome> ProductSave::restock(
    ProductFormInput in, ProductSaveContext context)
{
    // restockItem must be set, which save checks before coming here. The item is copied so that
    // the work below owns what it needs.
    const InventoryItem item = *in.restockItem;
    const double q = Money::parseOr(in.stockText, 0.0);
    const bool money = !in.isManufactured() && in.purchaseShown(context.businessType);
    // With the empty purchase neither a withdrawal nor a debt is written, and neither of their
    // rights is asked for.
    const Purchase p = money ? purchaseOf(in, q) : Purchase {};
    // Adding stock needs its own right, and the cash and debt rights are needed only if this
    // purchase touches them. Without a permission function the save is refused.
    const bool can = context.can && context.can(AppPermission::addStock)
        && (!p.withdraw || context.can(AppPermission::viewCashFlow))
        && (!p.payable || context.can(AppPermission::manageDebt));
    if (!can)
        co_return outcomeOf(ProductSaveOutcome::Kind::Refused, permissionMessage());

    // context.inventory must not be null on this path: it is dereferenced here and again for the
    // notification.
    const SyncInventoryRepository repo = *context.inventory;
    const QString note = u"Restock: "_s + item.name();
    const QDateTime now = context.now();
    const QString operationId = operationId_;
    const QString cashId = cashId_;
    const QString debtId = debtId_;
    const bool repriced = !in.isManufactured();
    // The form values are read before the work is built, so the work depends only on its captured
    // copies and not on the input.
    const double buy = in.buyVal();
    const double sell = in.sellVal();
    const Debt payable = payableOf(debtId, in, p, note, context.uid, now);
    const CashTransaction withdrawal
        = withdrawalOf(cashId, in.paymentAccountId, p.withdrawal, note, now.date());
    auto work = [repo, item, q, p, repriced, buy, sell, operationId, payable, withdrawal](
                    OutboxWriteScope& scope) {
        // When the operation is already recorded, stock, prices and money records are all skipped,
        // so a repeat neither adds the quantity twice nor withdraws twice. The caller is still
        // told Restocked.
        if (repo.operationWritten(scope, operationId))
            return; // written by an earlier attempt
        Connection& c = scope.connection();
        // The prices move from the stored row, read in this transaction.
        const auto row = repo.local().getRawById(c, item.id());
        // The row was read before this step, so row->quantity is still the stock before the
        // restock, as the average below requires.
        repo.adjustQuantityStep(scope, item.id(), q, operationId);
        if (repriced && row) {
            // A stock below zero counts as 0, so the average does not weigh missing units; from
            // -3, the new buying price is taken whole. As q is above zero, s + q cannot be zero.
            const double s = std::max(row->quantity, 0.0);
            // The cost is averaged by quantity: 10 on hand at 100 plus 5 bought at 130 gives (1000
            // + 650) / 15 = 110. Without a buying price the stored cost stays.
            const double cost = buy > 0 ? (s * row->costPrice + buy * q) / (s + q) : row->costPrice;
            const double price = sell > 0 ? sell : row->unitPrice;
            // Unchanged prices skip the pricing step, so a plain restock adds no needless price
            // update.
            if (cost != row->costPrice || price != row->unitPrice)
                repo.updatePricingStep(scope, item.id(), cost, price);
        }
        AppDatabase& db = repo.database();
        // The money records go through the same scope as the stock change, so that they belong to
        // one write.
        if (p.withdraw)
            CashTransactionStep::add(scope, db.cashFlowDao(), repo.businessId(), withdrawal);
        if (p.payable)
            DebtStep::addNew(scope, db.debtDao(), repo.businessId(), payable);
    };
    try {
        OfflineFirstWriter writer(repo.database(), repo.policy());
        auto task = writer.write(std::move(work));
        co_await task;
    } catch (const std::exception& e) {
        qWarning().noquote() << "restock failed:" << e.what();
        co_return outcomeOf(ProductSaveOutcome::Kind::Failed,
            tr2("Failed. Try again.", "Imeshindikana. Jaribu tena."));
    }
    // Reached only after the write has succeeded; the failure path above returns without
    // notifying.
    context.inventory->notifyChanged();

    ProductSaveOutcome out;
    out.kind = ProductSaveOutcome::Kind::Restocked;
    out.itemId = item.id();
    out.itemName = item.name();
    out.debtRecorded = p.payable;
    out.message = tr2("Restocked ", "Imeongezwa ") + quantityText(q) + u' ' + item.unit()
        + (p.payable ? tr2(" – debt recorded", " – deni limerekodiwa") : QString());
    co_return out;
}

QCoro::Task<ProductSaveOutcome> ProductSave::createOrUpdate(
    ProductFormInput in, ProductSaveContext context)
{
    // The clock is read once, so the item, the debt and the withdrawal carry the same moment.
    const QDateTime now = context.now();
    const InventoryItem item = buildItem(in, context.businessType, now);
    const bool isNew = !in.isEdit();
    const bool stocked = in.stockShown(context.businessType);
    const double entered = stocked ? Money::parseOr(in.stockText, 0.0) : 0.0;
    // A new item counts its whole stock as bought, an edit only the increase. Lowering the stock
    // is a correction, which returns no money.
    const double bought = !stocked ? 0.0
        : isNew                    ? entered
                                   : std::max(entered - in.initialStock, 0.0);
    const bool money = in.purchaseShown(context.businessType);
    const Purchase p = money ? purchaseOf(in, bought) : Purchase {};
    // Creating and editing need different rights; the cash and debt rights come on top only when
    // the purchase calls for them.
    const bool can = context.can
        && context.can(isNew ? AppPermission::addStock : AppPermission::editStock)
        && (!p.withdraw || context.can(AppPermission::viewCashFlow))
        && (!p.payable || context.can(AppPermission::manageDebt));
    if (!can)
        co_return outcomeOf(ProductSaveOutcome::Kind::Refused, permissionMessage());

    InventorySave request;
    request.item = item;
    // The id for a new row is fixed per ProductSave, so a repeated attempt proposes the same id
    // instead of a fresh one.
    request.newId = newItemId_;
    request.operationId = operationId_;
    // The edit's stock change goes as a delta, and only where the form shows the stock.
    if (!isNew && stocked)
        request.openedStock = in.initialStock;
    const QString note = tr2("Purchase: ", "Ununuzi: ") + in.name.trimmed();
    // Both records are built even if unused; the flags in p decide inside the work whether they
    // are written.
    const Debt payable = payableOf(debtId_, in, p, note, context.uid, now);
    const CashTransaction withdrawal
        = withdrawalOf(cashId_, in.paymentAccountId, p.withdrawal, note, now.date());
    const SyncInventoryRepository repo = *context.inventory;
    auto work = [repo, request, p, payable, withdrawal](OutboxWriteScope& scope) {
        // The stock step comes first and decides whether the item was created, updated or merged
        // into an existing one. The money records below follow in each of these cases, since the
        // purchase took place either way.
        const InventorySaveResult saved = repo.saveStep(scope, request);
        AppDatabase& db = repo.database();
        if (p.withdraw)
            CashTransactionStep::add(scope, db.cashFlowDao(), repo.businessId(), withdrawal);
        if (p.payable)
            DebtStep::addNew(scope, db.debtDao(), repo.businessId(), payable);
        return saved;
    };
    InventorySaveResult saved;
    try {
        OfflineFirstWriter writer(repo.database(), repo.policy());
        auto task = writer.write(std::move(work));
        saved = co_await task;
    } catch (const std::exception& e) {
        qWarning().noquote() << "product save failed:" << e.what();
        co_return outcomeOf(ProductSaveOutcome::Kind::Failed,
            tr2("Could not save. Please try again.", "Imeshindikana kuhifadhi. Jaribu tena."));
    }
    context.inventory->notifyChanged();

    // Only a new product by a known user is offered to the shared catalog; edits and returns are
    // not. This comes after the write, so a failed save submits nothing.
    if (isNew && !in.isReturn() && !context.uid.isEmpty() && context.catalog) {
        QString slug;
        // If no master category has the form's category id, the slug stays empty and the product
        // is submitted all the same.
        for (const MasterCategory& category : context.masterCategories)
            if (category.id == in.categoryId) {
                slug = category.categorySlug;
                break;
            }
        // Not awaited; it never fails the save.
        context.catalog->submitCommunityProduct(context.uid, context.businessId,
            context.businessType, slug, in.name.trimmed(), in.unit);
    }

    ProductSaveOutcome out;
    // Id and name come from the save result, because after a merge they may belong to the existing
    // product and not to the one typed.
    out.itemId = saved.id;
    out.itemName = saved.name;
    out.debtRecorded = p.payable;
    switch (saved.kind) {
    case InventorySaveResult::Kind::Merged:
        out.kind = ProductSaveOutcome::Kind::Merged;
        out.message = tr2("Added to the existing product ", "Imeongezwa kwenye bidhaa iliyopo ")
            + u"\"%1\""_s.arg(saved.name);
        // A merge returns early with its own message, which names the product that received the
        // stock; the messages below would speak of a new one.
        co_return out;
    case InventorySaveResult::Kind::Updated:
        // For a form that was adding a product, an Updated result is still reported as Created, in
        // line with the message chosen below.
        out.kind = isNew ? ProductSaveOutcome::Kind::Created : ProductSaveOutcome::Kind::Updated;
        break;
    case InventorySaveResult::Kind::Created:
        out.kind = ProductSaveOutcome::Kind::Created;
        break;
    }
    if (!isNew) {
        out.message = tr2("Product updated", "Bidhaa imesasishwa");
    } else if (in.isManufactured()) {
        // No message is set here: a new made good reports through this flag, and the caller has to
        // read it.
        out.showProductionRecorded = true;
    } else if (in.isReturn()) {
        out.message = tr2("Return recorded", "Urejesho umerekodiwa");
    } else if (p.payable) {
        // Comes after the edit, made-good and return cases, so an edit that leaves a debt shows
        // the plain update message and signals the debt through debtRecorded alone.
        out.message = tr2("Product added – debt recorded in Payables",
            "Bidhaa imeongezwa – deni limerekodiwa kwenye Madeni");
    } else {
        out.message = tr2("Product added", "Bidhaa imeongezwa");
    }
    co_return out;
}

} // namespace kivora

/*
 * Turns a product's stored recipe into a production run: materials leave stock, the finished
 * product enters it, and the costs that do not come from stock are booked as an expense with a
 * matching withdrawal. The plan is first parsed from the product map, then prepare() adds the
 * current stock of its linked materials so that the shortage checks have something to compare
 * with. record() checks the account and the rights before it writes, then hands all changes to the
 * writer as one piece of work. The ids drawn in the constructor tie repeated attempts together, so
 * one object stands for one run.
 */
#include "features/inventory/data/production_run.h"

#include "core/database/app_database.h"
#include "core/services/localization_service.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "features/finance/data/expense_step.h"
#include "ledger/cash_transaction_step.h"

#include <QDebug>

#include <algorithm>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// A missing key and a value that CloudValue does not count as present both give the fallback.
QString textOr(const QVariantMap& map, const QString& key, const QString& fallback)
{
    const QVariant v = map.value(key);
    return CloudValue::isPresent(v) ? CloudValue::text(v) : fallback;
}

double numberOr(const QVariantMap& map, const QString& key, double fallback)
{
    const QVariant v = map.value(key);
    return CloudValue::isNumber(v) ? CloudValue::number(v) : fallback;
}

// Anything but a list gives an empty result, and entries that are not maps are dropped, so one
// malformed recipe line does not lose the others.
QList<QVariantMap> mapsOf(const QVariant& value)
{
    QList<QVariantMap> out;
    if (!CloudValue::isList(value))
        return out;
    for (const QVariant& entry : CloudValue::toList(value))
        if (CloudValue::isMap(entry))
            out.append(CloudValue::toMap(entry));
    return out;
}

ProductionOutcome outcomeOf(ProductionOutcome::Kind kind, const QString& message)
{
    ProductionOutcome out;
    out.kind = kind;
    out.message = message;
    return out;
}

} // namespace

// Sums the overheads and the ingredients without a material id. Linked materials are left out
// because record() draws them from stock instead. With overheads of 150 and 50, and an unlinked
// ingredient of 2 at 30.2, the cost is 260.4, which bookedCost() rounds to 260.
double ProductionPlan::productionCost() const
{
    double cost = 0.0;
    for (double amount : overheads)
        cost += amount;
    for (const Ingredient& i : ingredients)
        if (i.matId.isEmpty())
            cost += i.qty * i.costPer;
    return cost;
}

double ProductionPlan::bookedCost() const
{
    return Money::round(productionCost(), 0);
}

bool ProductionPlan::anyLinked() const
{
    return std::any_of(ingredients.begin(), ingredients.end(),
        [](const Ingredient& i) { return !i.matId.isEmpty(); });
}

bool ProductionPlan::isShort(const Ingredient& ingredient) const
{
    if (ingredient.matId.isEmpty())
        return false;
    // prepare() leaves out materials it could not find, and a plan fresh from fromProductMap() has
    // no stock at all; neither is reported as short.
    const auto found = stockByMaterial.constFind(ingredient.matId);
    if (found == stockByMaterial.constEnd())
        return false;
    // The whole batch draws on the material: every line of it counts against its stock.
    double need = 0;
    // With 5 in stock and two lines of 3 and 4, the need is 7, so both lines are short although
    // each would fit alone. A need equal to the stock is not short.
    for (const Ingredient& i : ingredients)
        if (i.matId == ingredient.matId && i.qty > 0)
            need += i.qty;
    return need > *found;
}

bool ProductionPlan::anyShort() const
{
    return std::any_of(
        ingredients.begin(), ingredients.end(), [this](const Ingredient& i) { return isShort(i); });
}

ProductionPlan ProductionPlan::fromProductMap(const QVariantMap& product)
{
    ProductionPlan plan;
    plan.productId = textOr(product, u"id"_s, QString());
    plan.name = textOr(product, u"name"_s, QString());
    plan.unit = textOr(product, u"unit"_s, u"pcs"_s);
    plan.batchYield = numberOr(product, u"bomBatchYield"_s, 1.0);
    // The values are positional and must follow the field order of Ingredient: name, material id,
    // quantity, unit, cost per unit.
    for (const QVariantMap& m : mapsOf(product.value(u"bomIngredients"_s)))
        plan.ingredients.append({ textOr(m, u"name"_s, QString()), textOr(m, u"matId"_s, QString()),
            numberOr(m, u"qty"_s, 0.0), textOr(m, u"unit"_s, u"pcs"_s),
            numberOr(m, u"costPer"_s, 0.0) });
    for (const QVariantMap& m : mapsOf(product.value(u"bomOverheads"_s)))
        plan.overheads.append(numberOr(m, u"amount"_s, 0.0));
    return plan;
}

// The four built-in account ids map to fixed words; any other account is recorded under its own
// name.
QString ProductionRun::paymentMethodFor(const QString& accountId, const QString& accountName)
{
    if (accountId == QLatin1String("pm_cash"))
        return u"cash"_s;
    if (accountId == QLatin1String("pm_mpesa"))
        return u"mpesa"_s;
    if (accountId == QLatin1String("pm_bank"))
        return u"bank"_s;
    if (accountId == QLatin1String("pm_card"))
        return u"card"_s;
    return accountName;
}

// Drawn once and reused by each record() call on this object, so a retry can be recognised. A
// further batch needs a new object, or it would be taken for a repeat of the first.
ProductionRun::ProductionRun()
    : operationId_(newUuid())
    , expenseId_(newUuid())
    , cashId_(newUuid())
{
}

QCoro::Task<ProductionPlan> ProductionRun::prepare(
    QVariantMap product, std::shared_ptr<SyncInventoryRepository> inventory)
{
    ProductionPlan plan = ProductionPlan::fromProductMap(product);
    QStringList ids;
    for (const auto& i : plan.ingredients)
        if (!i.matId.isEmpty())
            ids << i.matId;
    const LocalInventoryRepository local = inventory->local();
    auto read = [local, ids](Connection& c) {
        QHash<QString, double> stock;
        // A material named on two lines is read twice, but the second insert only replaces the
        // same key.
        for (const QString& id : ids)
            if (const auto item = local.getById(c, id))
                stock.insert(id, item->currentStock());
        return stock;
    };
    auto task = inventory->database().run(std::move(read));
    plan.stockByMaterial = co_await task;
    co_return plan;
}

QCoro::Task<ProductionOutcome> ProductionRun::record(
    ProductionPlan plan, std::optional<QString> accountId, ProductionContext context)
{
    // The rounded cost is what gets booked, while the unrounded one decides whether there is
    // anything to book and so whether an account is needed.
    const double cost = plan.bookedCost();
    const bool books = plan.productionCost() > 0;
    if (books && (!accountId || accountId->isEmpty()))
        co_return outcomeOf(ProductionOutcome::Kind::NeedsAccount,
            LocalizationService::tr(
                u"Select where this cost is paid from"_s, u"Chagua gharama hii inatoka wapi"_s));
    // An unset permission callback counts as a refusal. The right to manage expenses is asked for
    // only when the run books money.
    if (!context.can || !context.can(AppPermission::adjustStock)
        || (books && !context.can(AppPermission::manageExpenses)))
        co_return outcomeOf(ProductionOutcome::Kind::Refused,
            LocalizationService::tr(
                u"You do not have permission for this."_s, u"Huna ruhusa ya kufanya hili."_s));
    if (!context.now)
        context.now = [] { return QDateTime::currentDateTime(); };

    // The clock is read once, so the expense and the withdrawal carry the same date.
    const QDate today = context.now().date();
    const QString note = LocalizationService::tr(u"Production: "_s, u"Uzalishaji: "_s) + plan.name;
    const QString account = accountId.value_or(QString());
    Expense::Fields e;
    e.id = expenseId_;
    e.category = u"supplies"_s;
    e.amount = Money::fixed(cost, 0);
    e.date = today.toString(u"yyyy-MM-dd"_s);
    e.note = note;
    e.isRecurring = false;
    e.paymentAccountId = account;
    e.status = u"approved"_s;
    e.createdBy = context.uid;
    CashTransaction::Fields t;
    t.id = cashId_;
    t.type = CashTransactionType::withdrawal;
    t.amount = cost;
    t.fromAccountId = account;
    t.description = note;
    t.date = e.date;
    t.activityCategory = u"operating"_s;
    t.createdBy = context.uid;
    // Its expense's id, so that editing or deleting that expense moves this money.
    t.reference = expenseId_;

    const SyncInventoryRepository repo = *context.inventory;
    const QString operationId = operationId_;
    const Expense::Fields expenseFields = e;
    const CashTransaction withdrawal(t);
    auto work = [repo, plan, books, operationId, expenseFields, withdrawal, account](
                    OutboxWriteScope& scope) {
        // Must come before any change: the adjustments below would otherwise move the stock again
        // on a retry. Returning here still ends in a Recorded outcome.
        if (repo.operationWritten(scope, operationId))
            return; // written by an earlier attempt
        QString firstId = operationId;
        // Hands out the operation id once and an empty string afterwards, so the first stock
        // change made, whether a material or the product itself, carries the id that the check
        // above looks for.
        const auto take = [&firstId]() {
            QString id;
            std::swap(id, firstId);
            return id;
        };
        for (const auto& i : plan.ingredients)
            if (!i.matId.isEmpty() && i.qty > 0)
                repo.adjustQuantityStep(scope, i.matId, -i.qty, take());
        if (!plan.productId.isEmpty())
            repo.adjustQuantityStep(scope, plan.productId, plan.batchYield, take());
        if (books) {
            AppDatabase& db = repo.database();
            Expense::Fields f = expenseFields;
            // Looked up within the same write scope. If the account is not found the name is
            // empty, though the built-in ids still get their fixed words.
            const auto found = CashTransactionStep::accountById(
                scope.connection(), db.cashFlowDao(), repo.businessId(), account);
            f.paymentMethod = paymentMethodFor(account, found ? found->name() : QString());
            ExpenseStep::addNew(scope, db.expenseDao(), repo.businessId(), Expense(f));
            CashTransactionStep::add(scope, db.cashFlowDao(), repo.businessId(), withdrawal);
        }
    };
    try {
        OfflineFirstWriter writer(repo.database(), repo.policy());
        auto task = writer.write(std::move(work));
        co_await task;
    } catch (const std::exception& error) {
        // The exception's text goes to the log only; the caller gets a translated message, and
        // listeners are not notified.
        qWarning().noquote() << "production failed:" << error.what();
        co_return outcomeOf(ProductionOutcome::Kind::Failed,
            LocalizationService::tr(u"Failed. Try again."_s, u"Imeshindikana. Jaribu tena."_s));
    }
    // Reached only after the write has finished, so whoever reloads on this signal reads the new
    // quantities.
    context.inventory->notifyChanged();
    ProductionOutcome done = outcomeOf(ProductionOutcome::Kind::Recorded, QString());
    done.producedYield = plan.batchYield;
    co_return done;
}

} // namespace kivora

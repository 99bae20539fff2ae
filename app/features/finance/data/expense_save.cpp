/*
 * Turns the settled input of the expense form into records and saves them through the
 * offline-first writer. The static helpers build the records without storing anything; save()
 * checks the user and the right, gathers the records and hands them to one step function. There a
 * new expense books its own withdrawal and payable, while an edit leaves its money to
 * ExpenseMoney::follow. State shared between calls carries the ids and the finished result, and
 * the recurring template goes to the cloud only after the local write has succeeded.
 */
#include "features/finance/data/expense_save.h"

#include "core/data/context_firestore_repository.h"
#include "core/database/app_database.h"
#include "core/platform/cloud_field_value.h"
#include "core/providers/business_context_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_write_scope.h"
#include "features/finance/data/expense_money.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/data/payment_account_service.h"
#include "features/finance/data/sync_expense_repository.h"
#include "features/finance/domain/models/recurring_expense_template.h"
#include "ledger/debt_step.h"

#include <QDebug>

#include <algorithm>

namespace kivora {

namespace {

// Both parameters are taken by value because this coroutine outlives the call that starts it. The
// copy of add also keeps the lambda's captures alive, which the running task reads from the lambda
// object.
QCoro::Task<void> addTemplateInBackground(
    std::function<QCoro::Task<void>(QVariantMap)> add, QVariantMap data)
{
    // Nobody awaits this task, so an exception has to be dealt with here or it would go unnoticed.
    try {
        auto write = add(std::move(data));
        co_await write;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[expenseTemplate] not written:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[expenseTemplate] not written";
    }
}

} // namespace

QVariantMap ExpenseSaveResult::toMap() const
{
    return { { QStringLiteral("saved"), true },
        { QStringLiteral("creditRecorded"), creditRecorded } };
}

ExpenseSaver::ExpenseSaver()
    : state_(std::make_shared<State>(State { newUuid(), newUuid(), std::nullopt }))
{
}

ExpenseSaver::Context ExpenseSaver::contextFrom(ProviderContainer& ref)
{
    Context c;
    c.expenses = ref.read(expenseRepositoryProvider);
    c.uid = ref.read(currentUserIdProvider).value_or(QString());
    const PermissionService permissions = ref.read(permissionServiceProvider);
    c.can = [permissions](AppPermission p) { return permissions.can(p); };
    c.now = [] { return QDateTime::currentDateTime(); };
    const AsyncValue<QString> business = ref.read(currentBusinessIdProvider);
    // The business is fixed when the context is made: switching business during a save does not
    // redirect the template. While no business is loaded the id is empty.
    const ResolvedFinanceContext target { business.valueOrNull() ? *business.valueOrNull()
                                                                 : QString() };
    const std::shared_ptr<const ContextFirestoreRepository> cloud
        = ref.read(contextFirestoreRepositoryProvider);
    // The captures live in the lambda, not in the coroutine it starts, so the function object must
    // stay alive until the returned task has finished.
    c.addTemplate = [cloud, target](QVariantMap data) -> QCoro::Task<void> {
        auto add = cloud->addRecurringTemplate(target, std::move(data));
        co_await add;
    };
    return c;
}

QString ExpenseSaver::paymentMethodFor(const std::optional<CashAccount>& account)
{
    // No account means that nothing was paid from anywhere, which is recorded as credit.
    if (!account)
        return QStringLiteral("credit");
    static const QHash<QString, QString> methods {
        { QStringLiteral("pm_cash"), QStringLiteral("cash") },
        { QStringLiteral("pm_mpesa"), QStringLiteral("mpesa") },
        { QStringLiteral("pm_bank"), QStringLiteral("bank") },
        { QStringLiteral("pm_card"), QStringLiteral("card") },
    };
    // The lookup goes by id, so a renamed "pm_cash" account still gives "cash"; an account outside
    // the table gives its own name.
    return methods.value(account->id(), account->name());
}

Expense ExpenseSaver::expenseOf(const ExpenseSaveInput& in, const QString& uid)
{
    Expense::Fields f;
    // A new expense has no id yet at this point; save() passes the one drawn by the saver to the
    // save step.
    f.id = in.edited ? in.edited->id() : QString();
    f.category = in.categoryId;
    f.amount = in.amountText;
    f.date = cashDateText(in.date);
    f.note = in.note;
    f.recipient = in.recipientName;
    f.isRecurring = in.recurring;
    // Cleared when recurring is off, so a type left selected in the form is not stored.
    f.recurrenceType = in.recurring ? in.recurrenceType : QString();
    f.receiptUrl = in.receiptUrl;
    if (in.edited && !in.account) {
        // An edit moves no money: without another account chosen, how it was paid stays.
        f.paymentMethod = in.edited->paymentMethod();
        f.paymentAccountId = in.edited->paymentAccountId();
    } else {
        f.paymentMethod = paymentMethodFor(in.account);
        f.paymentAccountId = in.account ? in.account->id() : QString();
    }
    f.status = QStringLiteral("approved");
    const QString firstCreator = in.edited ? in.edited->createdBy() : QString();
    // An edit by another user keeps the first creator; the current user is filled in only where
    // none was recorded.
    f.createdBy = firstCreator.isEmpty() ? uid : firstCreator;
    return Expense(f);
}

ExpensePayment ExpenseSaver::paymentOf(const ExpenseSaveInput& in)
{
    ExpensePayment p;
    p.amount = in.amount;
    // A chosen account wins over the earlier one. An expense that was on credit has no earlier
    // account, so without a choice its account stays empty.
    if (in.account)
        p.accountId = in.account->id();
    else if (in.edited && in.edited->paymentMethod() != QLatin1String("credit"))
        p.accountId = in.edited->paymentAccountId();
    // Without an account the paid part stays 0 and the whole amount is owed. With one, 1000 on
    // credit with 400 paid now gives paid 400, and the same expense not on credit gives paid 1000.
    // The clamp needs an amount of at least 0, as its bounds must be in order.
    if (!p.accountId.isEmpty())
        p.paid = in.onCredit ? std::clamp(in.paidNow, 0.0, in.amount) : in.amount;
    return p;
}

bool ExpenseSaver::recordsCredit(const ExpenseSaveInput& in)
{
    // Edits are left out because follow() raises or lowers their payable. A new expense of 1000 on
    // credit with 400 paid now leaves 600 and counts; with 1000 paid now it leaves 0 and does not.
    return !in.edited && in.onCredit && in.amount - in.paidNow > 0;
}

// The id is left unset here: save() must fill it with the expense's id before the debt is used.
Debt ExpenseSaver::payableOf(const ExpenseSaveInput& in, const QString& uid, const QDateTime& now)
{
    Debt::Fields f;
    f.partyName = in.recipientName;
    f.partyPhone = in.recipientPhone;
    f.partyId = in.recipientId;
    f.type = DebtType::payable;
    f.originalAmount = in.amount;
    f.paidAmount = in.paidNow;
    // The payable falls due 30 days after the save (30 × 86,400 = 2,592,000 seconds), counted from
    // now and not from the expense's date: saved on 10 March, it is due on 9 April.
    f.dueDate = cashDateText(now.addSecs(2'592'000).date());
    f.status = DebtStatus::current;
    // The prefix and the label are stored as text in the language in use at the save, so they do
    // not follow a later change of language.
    f.note = LocalizationService::tr(QStringLiteral("Expense: "), QStringLiteral("Matumizi: "))
        + in.categoryLabel;
    f.createdBy = uid;
    f.createdAt = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    f.interestPeriod = QStringLiteral("monthly");
    f.interestType = QStringLiteral("simple");
    return Debt(f);
}

QVariantMap ExpenseSaver::templateOf(const ExpenseSaveInput& in)
{
    // The next due date counts from the expense's own date, or from today if that is not valid, so
    // a backdated expense keeps its rhythm. The creation time is a marker that the server fills in
    // when it writes the document.
    return {
        { QStringLiteral("category"), in.categoryId },
        { QStringLiteral("note"), in.note },
        { QStringLiteral("amount"), in.amountText },
        { QStringLiteral("recipient"), in.recipientName },
        { QStringLiteral("recurrenceType"), in.recurrenceType },
        { QStringLiteral("nextDueDate"),
            RecurringExpenseTemplate::computeNextDue(
                in.recurrenceType, in.date.isValid() ? in.date : QDate::currentDate()) },
        { QStringLiteral("isActive"), true },
        { QStringLiteral("createdAt"), CloudFieldValue::serverTimestamp() },
    };
}

QCoro::Task<ExpenseSaveResult> ExpenseSaver::save(ExpenseSaveInput in, Context context)
{
    // A copy of the shared pointer keeps the state alive should the screen and its saver go away
    // while this coroutine is suspended; after this line the saver itself is not touched.
    const std::shared_ptr<State> state = state_;
    if (state->done)
        co_return *state->done;
    if (context.uid.isEmpty())
        throw ExpenseSaveRefused("No signed-in user.");
    // A context without a permission function counts as having no right.
    if (!context.can || !context.can(AppPermission::manageExpenses))
        throw ExpenseSaveRefused("No right to manage expenses.");
    const std::shared_ptr<const SyncExpenseRepository> repo = context.expenses;
    // Read once, so that the withdrawal, the payable and a correcting entry of one save agree on
    // the day.
    const QDateTime now = context.now ? context.now() : QDateTime::currentDateTime();
    const bool isNew = !in.edited;
    const Expense expense = expenseOf(in, context.uid);
    const bool credit = recordsCredit(in);
    const QString label = in.recipientName.isEmpty() ? in.categoryLabel : in.recipientName;
    std::optional<MoneyMove> withdrawal;
    // Only a new expense withdraws directly; for an edit this would charge the full amount again
    // on top of what is already booked.
    if (isNew && in.paidNow > 0 && in.account) {
        withdrawal = MoneyMove { .accountId = in.account->id(),
            .createdBy = context.uid,
            .description = label,
            .isDeposit = false,
            .amount = in.paidNow,
            .id = state->withdrawalId,
            .date = now.date() };
    }
    const QString newId = state->expenseId;
    // The withdrawal names its expense, and the payable carries the expense's id, so that an
    // edit or a deletion finds the money to move.
    if (withdrawal)
        withdrawal->reference = newId;
    // Built for every save, not only on credit, because an edit may have to raise a payable that
    // did not exist before.
    Debt::Fields terms = payableOf(in, context.uid, now).fields();
    terms.id = isNew ? newId : expense.id();
    std::optional<Debt> payable;
    if (credit)
        payable = Debt(terms);
    // Set only for edits, whereas the withdrawal and the payable are set only for new expenses, so
    // the step below takes one route or the other.
    std::optional<ExpensePayment> target;
    if (!isNew)
        target = paymentOf(in);
    const ExpenseMoney::Entry correction { .createdBy = context.uid,
        .description = LocalizationService::tr(
                           QStringLiteral("Expense changed: "), QStringLiteral("Gharama imebadilishwa: "))
            + label,
        .date = now.date() };

    auto work = [repo, expense, newId, withdrawal, payable, target, terms, correction](
                    OutboxWriteScope& scope) {
        // The expense is stored before its money moves. If follow() then refuses the edit, its
        // exception leaves the step and the shared transaction takes the changed expense back too.
        const QString id = repo->saveStep(scope, expense, newId);
        AppDatabase& db = repo->database();
        if (withdrawal)
            moveMoneyForAccountStep(scope, db.cashFlowDao(), repo->businessId(), *withdrawal);
        if (payable)
            DebtStep::addNew(scope, db.debtDao(), repo->businessId(), *payable);
        if (target)
            ExpenseMoney::follow(
                scope, db, repo->businessId(), id, *target, Debt(terms), correction);
        return id;
    };
    OfflineFirstWriter writer(repo->database(), repo->policy(), repo->clock());
    auto task = writer.write(std::move(work));
    // A failed write throws here, before the result is kept, so another call runs the whole save
    // again with the same ids.
    const QString id = co_await task;
    const ExpenseSaveResult result { id, credit };
    // Kept before the template is dealt with, so that nothing that happens there can lead to a
    // second booking.
    state->done = result;

    // An expense that was already recurring gets no further template when edited.
    const bool wantsTemplate = in.recurring && (isNew || !in.edited->isRecurring());
    if (wantsTemplate && !state->templateSent && context.addTemplate) {
        state->templateSent = true;
        // Not awaited: the screen closes while the template is written.
        addTemplateInBackground(context.addTemplate, templateOf(in));
    }
    co_return result;
}

} // namespace kivora

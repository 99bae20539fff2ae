/*
 * Builds the finance repositories, lists and selected month as providers, and adds two coroutines
 * that read the cash repository once from a container. The repositories depend on the database,
 * business, offline policy and clock, and the list providers pipe a repository's stream into their
 * sink. A month change travels from selectedMonthProvider through the month window and its loaded
 * list to the spending total. The coroutines answer with false or none when there is no
 * repository.
 */
#include "features/finance/data/finance_providers.h"

#include "core/providers/business_context_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/sync_providers.h"
#include "core/utils/money.h"
#include "features/finance/data/payment_account_service.h"
#include "ledger/payment_method_accounts.h"

#include <QDebug>

#include <QDateTime>

namespace kivora {

const Provider<std::shared_ptr<const SyncCashRepository>> cashRepositoryProvider(
    QStringLiteral("cashRepositoryProvider"), [](Ref ref) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        const QString business = watchCurrentBusinessId(ref);
        OfflinePolicyNotifier* policy = ref.watch(offlinePolicyProvider);
        const MicrosClock clock = ref.watch(syncClockProvider);
        if (!db || !policy)
            return std::shared_ptr<const SyncCashRepository>();
        return std::make_shared<const SyncCashRepository>(business, *db, *policy, clock);
    });

const StreamProvider<std::vector<CashAccount>> cashAccountListProvider(
    QStringLiteral("cashAccountListProvider"),
    [](Ref ref, StreamSink<std::vector<CashAccount>> sink) {
        // cashRepositoryProvider builds a repository even while the business id is empty, so this
        // check is what turns that state into an empty list instead of a query.
        const auto repo
            = watchCurrentBusinessId(ref).isEmpty() ? nullptr : ref.watch(cashRepositoryProvider);
        if (!repo) {
            // Adding an empty list gives listeners a loaded value; returning without it would
            // leave the stream with no value at all.
            sink.add({});
            return;
        }
        pipeWatch(repo->watchAccounts(), sink);
    });

const Provider<std::shared_ptr<const SyncExpenseRepository>> expenseRepositoryProvider(
    QStringLiteral("expenseRepositoryProvider"), [](Ref ref) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        const QString business = watchCurrentBusinessId(ref);
        OfflinePolicyNotifier* policy = ref.watch(offlinePolicyProvider);
        const MicrosClock clock = ref.watch(syncClockProvider);
        if (!db || !policy)
            return std::shared_ptr<const SyncExpenseRepository>();
        return std::make_shared<const SyncExpenseRepository>(business, *db, *policy, clock);
    });

const StreamProvider<std::vector<Expense>> expenseListProvider(
    QStringLiteral("expenseListProvider"), [](Ref ref, StreamSink<std::vector<Expense>> sink) {
        const auto repo = watchCurrentBusinessId(ref).isEmpty()
            ? nullptr
            : ref.watch(expenseRepositoryProvider);
        if (!repo) {
            sink.add({});
            return;
        }
        pipeWatch(repo->watchAll(), sink);
    });

QDate MonthNotifier::today() const
{
    // The clock counts microseconds, so its value is reduced to milliseconds for QDateTime. The
    // resulting date is in the local time zone, which decides when a new month begins.
    const MicrosClock clock = ref().read(syncClockProvider);
    return QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())).date();
}

QDate MonthNotifier::build(Ref)
{
    const QDate now = today();
    // The first day is the stored form that set, next and prev also keep, so two months can be
    // compared as plain dates.
    return QDate(now.year(), now.month(), 1);
}

void MonthNotifier::set(QDate month)
{
    // An invalid date leaves the month as it was; 2024-03-17 is stored as 2024-03-01.
    if (month.isValid())
        setState(QDate(month.year(), month.month(), 1));
}

void MonthNotifier::next()
{
    const QDate following = state().addMonths(1);
    const QDate now = today();
    // With today at 2024-03-17, a state of 2024-02-01 moves on to 2024-03-01, but 2024-03-01 would
    // give 2024-04-01 and so stays.
    if (following <= QDate(now.year(), now.month(), 1))
        setState(following);
}

void MonthNotifier::prev()
{
    setState(state().addMonths(-1));
}

const NotifierProvider<MonthNotifier> selectedMonthProvider(
    QStringLiteral("selectedMonthProvider"));

const StreamProvider<std::vector<Expense>> expenseMonthWindowProvider(
    QStringLiteral("expenseMonthWindowProvider"), [](Ref ref, StreamSink<std::vector<Expense>> sink) {
        // Watching the month makes a change of it start a new stream, since watchMonth fixes its
        // date range when it is called.
        const QDate month = ref.watch(selectedMonthProvider);
        const auto repo = watchCurrentBusinessId(ref).isEmpty()
            ? nullptr
            : ref.watch(expenseRepositoryProvider);
        if (!repo) {
            sink.add({});
            return;
        }
        pipeWatch(repo->watchMonth(month), sink);
    });

const Provider<std::vector<Expense>> expensesByMonthProvider(
    QStringLiteral("expensesByMonthProvider"),
    [](Ref ref) { return loadedList(ref.watch(expenseMonthWindowProvider)); });

const Provider<double> monthTotalSpendProvider(
    QStringLiteral("monthTotalSpendProvider"), [](Ref ref) {
        double total = 0;
        // Amounts are held in a form that has to be parsed, with 0.0 as the fallback. Expenses of
        // 120 and 30 plus a rejected one of 50 give 150.
        for (const Expense& e : ref.watch(expensesByMonthProvider)) {
            if (e.status() != QLatin1String("rejected"))
                total += Money::parseOr(e.amount(), 0.0);
        }
        return total;
    });

} // namespace kivora

namespace kivora {

QCoro::Task<bool> moveMoneyForAccount(ProviderContainer& ref, QString accountId, QString createdBy,
    QString description, bool isDeposit, double amount, QString reference)
{
    const std::shared_ptr<const SyncCashRepository> repo = ref.read(cashRepositoryProvider);
    MoneyMove move { .accountId = accountId,
        .createdBy = createdBy,
        .description = description,
        .isDeposit = isDeposit,
        .amount = amount,
        .reference = reference };
    if (!repo) {
        // The transaction is built here only to learn whether the move would have recorded
        // anything. A move with no account or no positive amount returns false without a warning.
        if (moneyMoveTransaction(move))
            qWarning().noquote() << "[moveMoneyForAccount] no cash repository for" << accountId;
        co_return false;
    }
    // The inner coroutine takes the repository by reference. The shared pointer in this frame
    // keeps it alive until the await ends, even if the provider is rebuilt meanwhile.
    auto task = moveMoneyForAccount(*repo, std::move(move));
    co_return co_await task;
}

// Maps the payment method to an account id, then looks that account up. A method without an id and
// a missing repository both give none before any lookup is made.
QCoro::Task<std::optional<CashAccount>> activatedAccountForMethod(
    ProviderContainer& ref, QString method)
{
    const std::optional<QString> id = PaymentMethodAccounts::accountIdForMethod(method);
    const std::shared_ptr<const SyncCashRepository> repo = ref.read(cashRepositoryProvider);
    if (!id || !repo)
        co_return std::nullopt;
    auto task = repo->getAccountById(*id);
    co_return co_await task;
}

} // namespace kivora

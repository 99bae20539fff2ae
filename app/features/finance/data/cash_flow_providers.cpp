/*
 * Turns the current business's cash transactions, reconciliations and accounts into the lists and
 * totals that other code watches. Repository watches feed the stream providers, and the derived
 * providers pass the loaded lists through the static functions of CashFlowFigures, which keep no
 * state. Business and shown month are themselves watched, so a change of either reopens the
 * streams that depend on it and the figures follow. The month and account windows are narrowed by
 * the repository first and then checked again here. Without a business the streams give an empty
 * list at once, so readers see loaded data and not a lasting wait.
 */
#include "features/finance/data/cash_flow_providers.h"

#include "core/providers/business_context_providers.h"
#include "core/state/stream_adapters.h"
#include "features/finance/data/payment_account_service.h"

#include <QHash>

#include <cmath>

namespace kivora {

// A transaction whose date text can't be parsed belongs to no month, so it drops out of the
// month's list and totals. Only year and month of the second argument count; its day is ignored.
bool CashFlowFigures::isInMonth(const CashTransaction& t, const QDate& month)
{
    const std::optional<QDate> d = parseRecordDate(t.date());
    return d && d->year() == month.year() && d->month() == month.month();
}

std::vector<CashTransaction> CashFlowFigures::inMonth(
    const std::vector<CashTransaction>& all, const QDate& month)
{
    std::vector<CashTransaction> out;
    for (const CashTransaction& t : all) {
        if (isInMonth(t, month))
            out.push_back(t);
    }
    return out;
}

namespace {

// The month's flows. Entries under one reference (an expense with what corrected it, a sale
// with its deletion or refund) count once, as what they come to together: money paid back
// lowers the total it was paid out of instead of adding to the other. The ledger keeps every
// entry; the totals show what was paid out and taken in.
template <class Each>
CashFlowFigures::Flows netFlows(Each each)
{
    // An entry without a reference goes straight into its side, since there is nothing to set it
    // against. Example: a withdrawal of 100 and a deposit of 30 under one reference net to -100 +
    // 30 = -70, so outflow grows by 70 and inflow by nothing.
    CashFlowFigures::Flows flows;
    QHash<QString, double> netIn;
    each([&](const CashTransaction& t, bool in) {
        if (t.reference().isEmpty())
            (in ? flows.inflow : flows.outflow) += t.amount();
        else
            netIn[t.reference()] += in ? t.amount() : -t.amount();
    });
    // The sign picks the side and the absolute value is added, so both totals grow by positive
    // sums. The hash has no fixed order, which doesn't matter for adding up. A group that cancels
    // out adds 0.
    for (auto it = netIn.cbegin(); it != netIn.cend(); ++it)
        (it.value() >= 0 ? flows.inflow : flows.outflow) += std::abs(it.value());
    return flows;
}

} // namespace

// Netting sees only the entries of the given month. An expense of 100 in March with 30 paid back
// in April under the same reference gives March an outflow of 100 and April an inflow of 30.
CashFlowFigures::Flows CashFlowFigures::flowsInMonth(
    const std::vector<CashTransaction>& all, const QDate& month)
{
    return netFlows([&all, &month](auto&& add) {
        for (const CashTransaction& t : all) {
            // An entry counts only if the account on its side is named, and in excludes out, so it
            // is added at most once. A transfer is neither and is skipped.
            const bool in = t.isDeposit() && !t.toAccountId().isEmpty();
            const bool out = !in && t.isWithdrawal() && !t.fromAccountId().isEmpty();
            // The date is parsed last, only for entries that would count; the list can be very
            // long.
            if ((in || out) && isInMonth(t, month))
                add(t, in);
        }
    });
}

// Expects a list already cut to one month, as inMonth returns it. Inflow and outflow each run the
// whole netting, so a caller that needs both should call flowsOf once.
double CashFlowFigures::inflow(const std::vector<CashTransaction>& month)
{
    return flowsOf(month).inflow;
}

double CashFlowFigures::outflow(const std::vector<CashTransaction>& month)
{
    return flowsOf(month).outflow;
}

CashFlowFigures::Flows CashFlowFigures::flowsOf(const std::vector<CashTransaction>& month)
{
    // Same rules as flowsInMonth but without a date test; a change to what counts as in or out has
    // to be made in both.
    return netFlows([&month](auto&& add) {
        for (const CashTransaction& t : month) {
            const bool in = t.isDeposit() && !t.toAccountId().isEmpty();
            const bool out = !in && t.isWithdrawal() && !t.fromAccountId().isEmpty();
            if (in || out)
                add(t, in);
        }
    });
}

double CashFlowFigures::totalCash(const std::vector<CashAccount>& accounts)
{
    double sum = 0;
    for (const CashAccount& a : accounts)
        sum += a.balance();
    return sum;
}

std::vector<CashTransaction> CashFlowFigures::touching(
    const std::vector<CashTransaction>& all, const QString& id)
{
    std::vector<CashTransaction> out;
    for (const CashTransaction& t : all) {
        // A deposit is matched by its receiving account and a withdrawal by its paying account,
        // even if the other side names this id too. Other types, such as transfers, match on
        // either side.
        const bool touches = t.isDeposit() ? t.toAccountId() == id
            : t.isWithdrawal()             ? t.fromAccountId() == id
                                           : t.fromAccountId() == id || t.toAccountId() == id;
        if (touches)
            out.push_back(t);
    }
    return out;
}

// The reference points into the shared list, so it may be used only while the value or another
// holder keeps that list alive. The fallback is static for the same reason: it outlives the call.
const std::vector<CashTransaction>& loadedTransactions(const AsyncValue<CashTransactionList>& value)
{
    static const std::vector<CashTransaction> none;
    // Anything but the data state yields the empty list, and so does a data state holding a null
    // pointer.
    const CashTransactionList* list = value.isData() ? value.valueOrNull() : nullptr;
    return list && *list ? **list : none;
}

const StreamProvider<CashTransactionList> cashTransactionListProvider(
    QStringLiteral("cashTransactionListProvider"),
    [](Ref ref, StreamSink<CashTransactionList> sink) {
        // The business id is read first, and the repository is watched only when there is a
        // business to read for.
        const auto repo
            = !watchCurrentBusinessId(ref).isEmpty() ? ref.watch(cashRepositoryProvider) : nullptr;
        if (!repo) {
            sink.add(std::make_shared<const std::vector<CashTransaction>>());
            return;
        }
        followWatch<std::vector<CashTransaction>>(
            sink.ref(), repo->watchTransactions(),
            [sink](const std::vector<CashTransaction>& list) {
                // The rows are copied once here; from then on readers share the pointer. The list
                // is const, so no reader can change it for the others.
                sink.add(std::make_shared<const std::vector<CashTransaction>>(list));
            },
            [sink](std::exception_ptr error) { sink.addError(error); });
    });

const StreamProvider<std::vector<DailyReconciliation>> reconciliationListProvider(
    QStringLiteral("reconciliationListProvider"),
    [](Ref ref, StreamSink<std::vector<DailyReconciliation>> sink) {
        const auto repo
            = !watchCurrentBusinessId(ref).isEmpty() ? ref.watch(cashRepositoryProvider) : nullptr;
        if (!repo) {
            sink.add({});
            return;
        }
        pipeWatch(repo->watchReconciliations(), sink);
    });

const NotifierProvider<MonthNotifier> cfMonthProvider(QStringLiteral("cfMonthProvider"));

namespace {

// A stream of one window of the business's transactions, as shared lists.
template <class MakeWatch>
void followWindow(Ref ref, StreamSink<CashTransactionList> sink, MakeWatch makeWatch)
{
    // Does the same work as cashTransactionListProvider, with the caller choosing which watch to
    // open on the repository. It is called from within a provider's build, as it registers its
    // dependencies on that ref.
    const auto repo = !watchCurrentBusinessId(ref).isEmpty() ? ref.watch(cashRepositoryProvider) : nullptr;
    if (!repo) {
        sink.add(std::make_shared<const std::vector<CashTransaction>>());
        return;
    }
    followWatch<std::vector<CashTransaction>>(
        sink.ref(), makeWatch(*repo),
        [sink](const std::vector<CashTransaction>& list) {
            sink.add(std::make_shared<const std::vector<CashTransaction>>(list));
        },
        [sink](std::exception_ptr error) { sink.addError(error); });
}

} // namespace

// Each commit re-reads the shown month only, through the date index.
const StreamProvider<CashTransactionList> cfMonthWindowProvider(
    QStringLiteral("cfMonthWindowProvider"), [](Ref ref, StreamSink<CashTransactionList> sink) {
        // Watching the month here means that a change of month runs this builder again and opens
        // the watch for the new one.
        const QDate month = ref.watch(cfMonthProvider);
        followWindow(ref, sink, [month](const SyncCashRepository& repo) { return repo.watchTransactionsInMonth(month); });
    });

const Provider<std::vector<CashTransaction>> cfTransactionsByMonthProvider(
    QStringLiteral("cfTransactionsByMonthProvider"), [](Ref ref) {
        // The window goes by date text, so isInMonth still has to parse each date and drop what
        // doesn't belong.
        return CashFlowFigures::inMonth(loadedTransactions(ref.watch(cfMonthWindowProvider)), ref.watch(cfMonthProvider));
    });

// Straight from the window: the month's list need not be copied for its sums.
const Provider<double> monthlyInflowProvider(QStringLiteral("monthlyInflowProvider"), [](Ref ref) {
    // Inflow and outflow are separate providers, and each computes both flows and keeps one.
    return CashFlowFigures::flowsInMonth(loadedTransactions(ref.watch(cfMonthWindowProvider)), ref.watch(cfMonthProvider))
        .inflow;
});

const Provider<double> monthlyOutflowProvider(
    QStringLiteral("monthlyOutflowProvider"), [](Ref ref) {
        return CashFlowFigures::flowsInMonth(loadedTransactions(ref.watch(cfMonthWindowProvider)), ref.watch(cfMonthProvider))
            .outflow;
    });

const Provider<double> totalCashPositionProvider(
    QStringLiteral("totalCashPositionProvider"), [](Ref ref) {
        return CashFlowFigures::totalCash(loadedList(ref.watch(cashAccountListProvider)));
    });

// Each commit re-reads the account's rows only, through its two indexes. An account's watch
// lives while a page shows the account, not for every account ever opened.
const Family<QString, StreamProvider<CashTransactionList>> accountTransactionWindowProvider(
    QStringLiteral("accountTransactionWindowProvider"),
    [](const QString& id) {
        // The id is captured by value because the builder runs after the call that supplied the
        // reference has returned.
        return [id](Ref ref, StreamSink<CashTransactionList> sink) {
            followWindow(ref, sink, [id](const SyncCashRepository& repo) { return repo.watchAccountTransactions(id); });
        };
    },
    Lifetime::autoDispose);

const Family<QString, Provider<std::vector<CashTransaction>>> accountTransactionsProvider(
    QStringLiteral("accountTransactionsProvider"),
    [](const QString& id) {
        return [id](Ref ref) {
            // The window holds rows naming the account on either side; touching then drops, for
            // example, a deposit that names it only as the source.
            return CashFlowFigures::touching(loadedTransactions(ref.watch(accountTransactionWindowProvider(id))), id);
        };
    },
    Lifetime::autoDispose);

// Filters the one business-wide list instead of opening a watch for each account, and keeps that
// list's order.
const Family<QString, Provider<std::vector<DailyReconciliation>>> accountReconciliationsProvider(
    QStringLiteral("accountReconciliationsProvider"), [](const QString& id) {
        return [id](Ref ref) {
            std::vector<DailyReconciliation> out;
            for (const DailyReconciliation& r : loadedList(ref.watch(reconciliationListProvider))) {
                if (r.accountId() == id)
                    out.push_back(r);
            }
            return out;
        };
    });

} // namespace kivora

#pragma once

#include "core/state/providers.h"
#include "features/finance/data/finance_providers.h"

#include <memory>
#include <vector>

namespace kivora {

// A loaded list of transactions, shared: a business's list can hold a hundred thousand, and
// every reader of the provider would otherwise copy them all.
using CashTransactionList = std::shared_ptr<const std::vector<CashTransaction>>;

// The loaded transactions of a list value, or none while loading or failed.
const std::vector<CashTransaction>& loadedTransactions(
    const AsyncValue<CashTransactionList>& value);

// The current business's live transactions (newest date first) and reconciliations; one empty
// list without a business.
extern const StreamProvider<CashTransactionList> cashTransactionListProvider;
extern const StreamProvider<std::vector<DailyReconciliation>> reconciliationListProvider;

// The month shown on the cash flow screen; kept for the life of the container.
extern const NotifierProvider<MonthNotifier> cfMonthProvider;
// The transactions whose date text lies in the shown month (before isInMonth), newest first.
extern const StreamProvider<CashTransactionList> cfMonthWindowProvider;
// The transactions naming an account on either side (before touching), newest first.
extern const Family<QString, StreamProvider<CashTransactionList>> accountTransactionWindowProvider;
// The transactions dated in that month; empty while loading or failed.
extern const Provider<std::vector<CashTransaction>> cfTransactionsByMonthProvider;
// Deposits to an account and withdrawals from one in that month; transfers count in neither.
extern const Provider<double> monthlyInflowProvider;
extern const Provider<double> monthlyOutflowProvider;
// The sum of the live accounts' balances (0 while loading or failed).
extern const Provider<double> totalCashPositionProvider;
// The transactions that touch an account, all months.
extern const Family<QString, Provider<std::vector<CashTransaction>>> accountTransactionsProvider;
// An account's reconciliations, newest date first.
extern const Family<QString, Provider<std::vector<DailyReconciliation>>>
    accountReconciliationsProvider;

// The figures the providers derive, for their tests and benchmarks.
struct CashFlowFigures {
    struct Flows {
        double inflow = 0;
        double outflow = 0;
    };
    static bool isInMonth(const CashTransaction& t, const QDate& month);
    // The month's inflow and outflow over every loaded transaction, copying none.
    static Flows flowsInMonth(const std::vector<CashTransaction>& all, const QDate& month);
    static std::vector<CashTransaction> inMonth(
        const std::vector<CashTransaction>& all, const QDate& month);
    // Entries under one reference count once, as what they come to together: money paid back
    // on an expense lowers what was paid out, a deleted sale's withdrawal what was taken in.
    static double inflow(const std::vector<CashTransaction>& month);
    static double outflow(const std::vector<CashTransaction>& month);
    static Flows flowsOf(const std::vector<CashTransaction>& month);
    static double totalCash(const std::vector<CashAccount>& accounts);
    static std::vector<CashTransaction> touching(
        const std::vector<CashTransaction>& all, const QString& accountId);
};

} // namespace kivora

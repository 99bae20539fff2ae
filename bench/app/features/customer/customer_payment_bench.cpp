// A customer pays over 20 open receivables in a business holding 50,000 debts: the whole
// payment, from the button to its commit (debt payments, raised debts, balance, deposit).

#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/outbox_write_scope.h"
#include "features/customer/domain/customer_mapper.h"
#include "features/debt/data/customer_payment.h"
#include "ledger/debt_mapper.h"

#include <QTemporaryDir>

#include "bench_tasks.h"

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <random>

namespace kivora::bench {
namespace {

// Fills a temporary database with debts spread over 2,000 customers, then times one
// CustomerPayment::record call per iteration. The repositories and the payment context are built
// once and shared by the iterations, while the payer and the payer's debts are created afresh with
// the clock paused. The offline policy is initialized before the repositories receive it, and the
// cash account is inserted before a payment names it.
const QString kBusiness = QStringLiteral("biz-bench");
constexpr int kDebts = 50'000;
constexpr int kOpenPerPayer = 20;

// The due date is counted in days from 1 January 2025, so a dueDay of 19 gives 2025-01-20. The
// customer's id doubles as the party name.
Debt receivable(const QString& id, const QString& customerId, double amount, int dueDay)
{
    Debt::Fields f;
    f.id = id;
    f.partyId = customerId;
    f.partyName = customerId;
    f.originalAmount = amount;
    f.dueDate = QDate(2025, 1, 1).addDays(dueDay).toString(Qt::ISODate);
    return Debt(f);
}

// Runs inside the caller's transaction on its connection. The balance is written to the row after
// mapping, since the Customer built here is given none.
void addCustomer(Connection& c, AppDatabase& db, const QString& id, double balance)
{
    Customer::Fields f;
    f.id = id;
    f.name = id;
    f.phone = id;
    CustomersTableCompanion row
        = CustomerMapper::toCompanion(Customer(f), kBusiness, 1, 1, 1, QStringLiteral("synced"), 1);
    row.balance = balance;
    db.customerDao().upsert(c, row);
}

void BM_CustomerPayment(benchmark::State& state)
{
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    OfflinePolicyNotifier policy(db);
    // The closure is a temporary that the running coroutine still refers to; it lives until the
    // end of this statement, by when await has returned.
    await([&]() -> QCoro::Task<bool> {
        co_await policy.initialize();
        co_return true;
    }());
    await(db.transaction([&db](Connection& c) {
        std::mt19937 rng(7);
        for (int i = 0; i < 2'000; ++i)
            addCustomer(c, db, QStringLiteral("cust-%1").arg(i), 0);
        // About 25 debts fall to each customer on average, with amounts from 1,000 to 50,999 and
        // due dates across the 365 days of 2025.
        for (int i = 0; i < kDebts; ++i) {
            const Debt d = receivable(QStringLiteral("debt-%1").arg(i),
                QStringLiteral("cust-%1").arg(int(rng() % 2'000)), 1000 + rng() % 50'000,
                int(rng() % 365));
            db.debtDao().upsert(c,
                DebtMapper::toCompanion(d, kBusiness, 1, 1, 1, QStringLiteral("synced"), 1));
        }
        db.cashFlowDao();
        c.execute(QStringLiteral("INSERT INTO cash_accounts (id, business_id, name, type, balance, "
                                 "created_at, updated_at) VALUES ('pm_cash', ?, 'Cash', 'Cash', 0, 0, 0)"),
            { kBusiness });
        return true;
    }));
    auto customers = std::make_shared<SyncCustomerRepository>(
        kBusiness, db, [] {}, policy, [](AppPermission) { return true; });
    auto debts = std::make_shared<SyncDebtRepository>(kBusiness, db, policy);
    LedgerContext context;
    context.customers = customers;
    context.debts = debts;
    context.can = [](AppPermission) { return true; };
    context.uid = QStringLiteral("uid-bench");

    int payer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new payer, since one payment is enough to cover all the debts a
        // payer has.
        const QString id = QStringLiteral("payer-%1").arg(payer++);
        await(db.transaction([&db, id](Connection& c) {
            addCustomer(c, db, id, kOpenPerPayer * 5000.0);
            for (int i = 0; i < kOpenPerPayer; ++i)
                db.debtDao().upsert(c,
                    DebtMapper::toCompanion(receivable(id + QStringLiteral("-d%1").arg(i), id, 5000, i),
                        kBusiness, 1, 1, 1, QStringLiteral("synced"), 1));
            return true;
        }));
        CustomerPayment payment;
        CustomerPayment::Input in;
        Customer::Fields f;
        f.id = id;
        f.name = id;
        in.customer = Customer(f);
        // Twenty debts of 5,000 make 100,000, equal to the balance stored above and to the amount
        // paid, so nothing is left over on either side.
        in.outstanding = kOpenPerPayer * 5000.0;
        in.amount = kOpenPerPayer * 5000.0;
        in.accountId = QStringLiteral("pm_cash");
        state.ResumeTiming();
        const CustomerPayment::Result r = await(payment.record(in, context));
        benchmark::DoNotOptimize(r.applied);
    }
}
BENCHMARK(BM_CustomerPayment)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace kivora::bench

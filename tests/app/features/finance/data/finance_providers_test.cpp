/*
 * Checks the finance providers by writing through the repositories they hand out and reading the
 * lists, month windows and totals back from the container. Writes reach the providers
 * asynchronously, so a test settles or waits with dataOf before it reads a derived figure. The
 * window tests compare a month's or an account's narrower query with the same selection made from
 * the whole list. The last test needs no container and feeds entries straight to the figures those
 * providers are measured against.
 */
#include "provider_fixture.h"

#include "features/finance/data/cash_flow_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/data/payment_account_service.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// No setBusiness call is made, so the business id keeps its empty start value. Lists must then
// arrive as empty data and not stay loading, since dataOf fails on a provider that never gets any.
TEST_F(ProviderTest, WithoutABusinessEverythingIsEmpty)
{
    EXPECT_TRUE(dataOf(cashAccountListProvider).empty());
    EXPECT_TRUE(dataOf(cashTransactionListProvider)->empty());
    EXPECT_TRUE(dataOf(expenseListProvider).empty());
    EXPECT_EQ(c().read(totalCashPositionProvider), 0);
    EXPECT_EQ(c().read(monthTotalSpendProvider), 0);
    // Nothing is written for no business.
    EXPECT_FALSE(await(moveMoneyForAccount(c(), "pm_cash", "u1", "Sale", true, 100)));
}

// Two accounts and four entries, three of them in March. The fixture's clock stands at 15 March
// 2026, which makes March the month shown at the start.
TEST_F(ProviderTest, CashFiguresOfTheShownMonth)
{
    setBusiness(kShop);
    const auto repo = c().read(cashRepositoryProvider);
    ASSERT_TRUE(repo);
    EXPECT_EQ(repo->businessId(), QString(kShop));
    await(repo->activateMethodAccount(account("pm_cash", "Cash", 1000)));
    await(repo->activateMethodAccount(account("pm_bank", "Bank", 5000)));
    const auto add = [&](const QString& type, double amount, const QString& from, const QString& to,
                         const QString& date) {
        // The helper's fixed date is replaced, so each entry lands on the day the case needs. The
        // withdrawal on 31 March tests the last day of the month.
        CashTransaction t = transaction(type, amount, from, to);
        await(repo->addTransaction(t.copyWith({ .date = date })));
    };
    add(CashTransactionType::deposit, 200, {}, "pm_cash", "2026-03-02");
    add(CashTransactionType::withdrawal, 50, "pm_bank", {}, "2026-03-31");
    add(CashTransactionType::transfer, 300, "pm_bank", "pm_cash", "2026-03-10");
    add(CashTransactionType::deposit, 999, {}, "pm_cash", "2026-02-27");
    settle();
    EXPECT_EQ(dataOf(cashTransactionListProvider)->size(), 4u);
    // The reads below do not wait, so the window they draw on must have its data first.
    dataOf(cfMonthWindowProvider);
    EXPECT_EQ(c().read(cfTransactionsByMonthProvider).size(), 3u);
    // The transfer moves money between own accounts: neither in nor out.
    EXPECT_EQ(c().read(monthlyInflowProvider), 200);
    EXPECT_EQ(c().read(monthlyOutflowProvider), 50);
    EXPECT_EQ(dataOf(cashAccountListProvider).size(), 2u);
    // Balances know no month, so the February deposit counts here too: pm_cash holds 1000 + 200 +
    // 300 + 999 = 2499 and pm_bank 5000 - 50 - 300 = 4650, together 7149. The transfer cancels out
    // in the sum.
    EXPECT_EQ(c().read(totalCashPositionProvider), 1000 + 200 + 300 + 999 + 5000 - 50 - 300);
    {
        // An account's watch lives while a page follows it, and goes with the page.
        QObject page;
        follow(accountTransactionsProvider("pm_cash"), &page);
        follow(accountTransactionsProvider("pm_bank"), &page);
        dataOf(accountTransactionWindowProvider("pm_cash"));
        dataOf(accountTransactionWindowProvider("pm_bank"));
        // The account lists are not bound to the shown month. pm_cash has two deposits and the
        // transfer, pm_bank the withdrawal and the same transfer.
        EXPECT_EQ(c().read(accountTransactionsProvider("pm_cash")).size(), 3u);
        EXPECT_EQ(c().read(accountTransactionsProvider("pm_bank")).size(), 2u);
        EXPECT_TRUE(c().exists(accountTransactionWindowProvider("pm_cash")));
    }
    // The page is gone at the brace above; settling lets the disposal run before its result is
    // checked.
    settle();
    EXPECT_FALSE(c().exists(accountTransactionWindowProvider("pm_cash")));
    EXPECT_FALSE(c().exists(accountTransactionsProvider("pm_bank")));

    MonthNotifier& month = cfMonthProvider.notifier(c());
    month.next(); // the current month is the last one
    EXPECT_EQ(c().read(cfMonthProvider), QDate(2026, 3, 1));
    // From March, two steps back reach January and one forward gives February, so next() does move
    // when it is not at the current month.
    month.prev();
    month.prev();
    month.next();
    EXPECT_EQ(c().read(cfMonthProvider), QDate(2026, 2, 1));
    // Another month means another query, so the window is awaited again before the inflow is read.
    // Only the 999 of 27 February is in it.
    dataOf(cfMonthWindowProvider);
    EXPECT_EQ(c().read(monthlyInflowProvider), 999);
}

// The month's and the account's windows give what the whole list gave, in the same order:
// dates with a time, a day that does not exist, a date written short, self-transfers, another
// business, other months.
TEST_F(ProviderTest, WindowsGiveWhatTheWholeListGave)
{
    setBusiness(kShop);
    const auto repo = c().read(cashRepositoryProvider);
    await(repo->activateMethodAccount(account("pm_cash", "Cash", 0)));
    await(repo->activateMethodAccount(account("pm_bank", "Bank", 0)));
    const QString drawer = await(repo->saveAccount(account({}, "Drawer", 0)));
    // The second business uses the same account id, pm_cash, and a March date. A window that
    // matched on account or month alone would pick up this entry and differ from the shop's list.
    SyncCashRepository other(kKiosk, db(), *policy, time.clock());
    await(other.activateMethodAccount(account("pm_cash", "Cash", 0)));
    await(other.addTransaction(transaction(CashTransactionType::deposit, 5, {}, "pm_cash").copyWith({ .date = "2026-03-04" })));
    // Ten dates with three types each give 30 entries. They include both ends of March, the days
    // just outside it and the same month a year earlier.
    const char* dates[] = { "2026-03-01", "2026-03-31", "2026-03-15T09:30:00", "2026-03-15 18:00", "2026-02-28",
        "2026-04-01", "2026-03-32", "2026-3-05", "2025-03-10", "2026-03-10" };
    const QString accounts[] = { "pm_cash", "pm_bank", drawer };
    int n = 0;
    for (const char* d : dates)
        for (const QString& type : { CashTransactionType::deposit, CashTransactionType::withdrawal, CashTransactionType::transfer }) {
            // The type changes in step with n % 3, so deposits go to pm_cash, withdrawals leave
            // pm_bank and transfers leave the drawer. The n / 7 shift varies the transfer's
            // target: n = 2 gives (2 + 1 + 0) % 3 = 0, pm_cash, while n = 8 gives (8 + 1 + 1) % 3
            // = 1, pm_bank. Transfers from the drawer to itself come at n = 5, 14, 17 and 20.
            const QString a = accounts[n % 3];
            const QString b = accounts[(n + 1 + n / 7) % 3];
            const CashTransaction t = type == CashTransactionType::deposit ? transaction(type, 10 + n, {}, a)
                : type == CashTransactionType::withdrawal                   ? transaction(type, 10 + n, a, {})
                                                                             : transaction(type, 10 + n, a, n % 5 == 0 ? a : b);
            await(repo->addTransaction(t.copyWith({ .date = QString::fromLatin1(d) })));
            // Moves the clock on by a millisecond, so no two entries are written at the same time
            // and their order can be compared.
            time.advance(1000);
            ++n;
        }
    settle();
    const auto all = dataOf(cashTransactionListProvider);
    ASSERT_TRUE(all);
    // Reduces a list to its ids in order; comparing two of these catches a missing entry, an extra
    // one and a wrong order alike.
    const auto ids = [](const std::vector<CashTransaction>& list) {
        QStringList out;
        for (const CashTransaction& t : list)
            out << t.id();
        return out;
    };
    for (const QDate month : { QDate(2026, 3, 1), QDate(2026, 2, 1), QDate(2026, 4, 1), QDate(2025, 3, 1) }) {
        // set() goes straight to the month, which the test needs for April: next() would stop at
        // March, the current month.
        cfMonthProvider.notifier(c()).set(month);
        dataOf(cfMonthWindowProvider);
        // The expected side is worked out from the whole list, so the test does not fix which
        // month an odd date such as 2026-03-32 belongs to, only that both ways agree.
        EXPECT_EQ(ids(c().read(cfTransactionsByMonthProvider)), ids(CashFlowFigures::inMonth(*all, month))) << month.toString().toStdString();
        const auto flows = CashFlowFigures::flowsInMonth(*all, month);
        EXPECT_EQ(c().read(monthlyInflowProvider), flows.inflow);
        EXPECT_EQ(c().read(monthlyOutflowProvider), flows.outflow);
    }
    // Declared outside the loop, so the windows of all three accounts stay followed together until
    // the test ends.
    QObject page;
    for (const QString& a : accounts) {
        follow(accountTransactionsProvider(a), &page);
        dataOf(accountTransactionWindowProvider(a));
        EXPECT_EQ(ids(c().read(accountTransactionsProvider(a))), ids(CashFlowFigures::touching(*all, a))) << a.toStdString();
    }
}

// The shop's 10 must vanish from the list and the total once the kiosk, which has no accounts, is
// current. The repository is read from the container again after the switch, because one obtained
// earlier was made for the shop.
TEST_F(ProviderTest, ABusinessSwitchShowsTheOtherBusiness)
{
    setBusiness(kShop);
    await(c().read(cashRepositoryProvider)->activateMethodAccount(account("pm_cash", "Cash", 10)));
    EXPECT_EQ(dataOf(cashAccountListProvider).size(), 1u);
    setBusiness(kKiosk);
    EXPECT_EQ(c().read(cashRepositoryProvider)->businessId(), QString(kKiosk));
    EXPECT_TRUE(dataOf(cashAccountListProvider).empty());
    EXPECT_EQ(c().read(totalCashPositionProvider), 0);
}

TEST_F(ProviderTest, MethodAccountsAndMoneyMovesThroughTheContainer)
{
    setBusiness(kShop);
    const auto repo = c().read(cashRepositoryProvider);
    await(repo->activateMethodAccount(account("pm_cash", "Cash", 0)));
    await(repo->activateMethodAccount(account("pm_card", "Card", 0)));
    // Works because the account is empty; the repository refuses to delete one that still holds
    // money.
    await(repo->deleteAccount("pm_card"));
    // Each case fails or succeeds for its own reason: credit has no account of its own, mpesa has
    // one that was never activated, card was activated and then deleted, and " Cash " is found
    // despite its spaces and capital.
    const struct {
        const char* method;
        bool active;
    } cases[] = { { "credit", false }, { "mpesa", false }, { "card", false }, { " Cash ", true } };
    for (const auto& c0 : cases) {
        SCOPED_TRACE(c0.method);
        EXPECT_EQ(
            await(activatedAccountForMethod(c(), QLatin1String(c0.method))).has_value(), c0.active);
    }
    // The true makes this money coming in, so the balance goes from 0 to 1200.
    EXPECT_TRUE(await(moveMoneyForAccount(c(), "pm_cash", "u1", "Sale", true, 1200)));
    EXPECT_EQ(balance("pm_cash"), 1200);
}

TEST_F(ProviderTest, ExpensesOfTheSelectedMonth)
{
    setBusiness(kShop);
    const auto repo = c().read(expenseRepositoryProvider);
    ASSERT_TRUE(repo);
    // Amounts are text, as the expense stores them. The rows are saved in this order, which is not
    // date order, so sorting by creation can be told from sorting by date.
    const struct {
        const char* date;
        const char* amount;
        const char* status;
    } rows[] = {
        { "2026-03-31", "1000", "approved" },
        { "2026-03-01T08:00:00", "500", "pending" },
        { "2026-03-15", "700", "rejected" },
        { "2026-03-20", "1,500", "approved" },
        { "2026-02-28", "9000", "approved" },
        { "", "4000", "approved" },
        { "31/03/2026", "4000", "approved" },
    };
    for (const auto& r : rows) {
        Expense::Fields f;
        f.date = QLatin1String(r.date);
        f.amount = QLatin1String(r.amount);
        f.status = QLatin1String(r.status);
        time.advance(1000); // newest created first
        await(repo->save(Expense(f)));
    }
    settle();
    // The full list keeps all seven, even the two whose dates fit no month.
    EXPECT_EQ(dataOf(expenseListProvider).size(), 7u);
    // The month's window, newest created first: the dates with a time or at the month's end
    // belong to it, an empty or other-format date to no month.
    QStringList dates;
    for (const Expense& e : dataOf(expenseMonthWindowProvider))
        dates << e.date();
    // 31 March comes last because it was saved first.
    EXPECT_EQ(dates, (QStringList { "2026-03-20", "2026-03-15", "2026-03-01T08:00:00", "2026-03-31" }));
    EXPECT_EQ(c().read(expensesByMonthProvider).size(), 4u);
    // The rejected one is listed but not counted; "1,500" is no number.
    EXPECT_EQ(c().read(monthTotalSpendProvider), 1500);
    selectedMonthProvider.notifier(c()).prev();
    // February holds the one row of the 28th, approved, hence 9000.
    EXPECT_EQ(dataOf(expenseMonthWindowProvider).size(), 1u);
    EXPECT_EQ(c().read(monthTotalSpendProvider), 9000);
}

} // namespace

namespace {

// Entries under one reference count once, as what they come to together.
TEST(CashFlowFigures, MoneyPaidBackLowersTheTotalItCameFrom)
{
    // Puts pm_cash on the side the type uses: the receiving side for a deposit, the paying side
    // for anything else.
    const auto entry = [](const char* type, double amount, const char* reference) {
        CashTransaction::Fields f;
        f.type = QLatin1String(type);
        f.amount = amount;
        (f.type == CashTransactionType::deposit ? f.toAccountId : f.fromAccountId)
            = QStringLiteral("pm_cash");
        f.reference = QLatin1String(reference);
        f.date = QStringLiteral("2026-03-07");
        return CashTransaction(f);
    };
    // Deposits count as plus and withdrawals as minus within a reference, and the sign of the sum
    // decides the side. Edited down: 3,000 - 15,000 = -12,000, so 12,000 out and nothing in. Were
    // the entries without a reference grouped too, 500 - 200 would leave 300, and the last case
    // would give 1,000 in and 0 out instead of 1,200 and 200.
    const struct {
        const char* what;
        std::vector<CashTransaction> entries;
        double in;
        double out;
    } cases[] = {
        { "an expense deleted", { entry("withdrawal", 45'000, "e1"), entry("deposit", 45'000, "e1") }, 0, 0 },
        { "an expense edited down", { entry("deposit", 3'000, "e1"), entry("withdrawal", 15'000, "e1") }, 0, 12'000 },
        { "an expense edited up", { entry("withdrawal", 15'000, "e1"), entry("withdrawal", 3'000, "e1") }, 0, 18'000 },
        { "a sale deleted", { entry("deposit", 1'000, "INV-1"), entry("withdrawal", 1'000, "INV-1") }, 0, 0 },
        { "entries without a reference stand alone",
            { entry("deposit", 500, ""), entry("withdrawal", 200, ""), entry("deposit", 700, "INV-2") }, 1'200, 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All entries are dated 7 March 2026, so the month's figures and those of the whole list
        // must be equal.
        const CashFlowFigures::Flows month = CashFlowFigures::flowsInMonth(c.entries, QDate(2026, 3, 1));
        EXPECT_EQ(month.inflow, c.in);
        EXPECT_EQ(month.outflow, c.out);
        EXPECT_EQ(CashFlowFigures::inflow(c.entries), c.in);
        EXPECT_EQ(CashFlowFigures::outflow(c.entries), c.out);
    }
}

} // namespace

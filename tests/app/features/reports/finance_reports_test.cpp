/*
 * Builds small sets of sales, expenses, debts, accounts and cash movements in memory and checks
 * the figures the report calculators draw from them, mostly against sums worked by hand. The
 * builders turn short text and numbers into domain objects; the two `read` overloads then turn
 * expenses and sale maps into the records the calculators take. Profit and expense reports get two
 * sets of lists, one for the period's totals and one for the monthly trend, so a test can make
 * them differ. The tests share no state and can run in any order. "Now" is passed in, from
 * `testNow` or a fixed date, so no result hangs on the day the tests run.
 */
#include "features/finance/domain/models/expense.h"
#include "features/reports/domain/aging_report.h"
#include "features/reports/domain/balance_sheet.h"
#include "features/reports/domain/cash_flow_report.h"
#include "features/reports/domain/expense_report.h"
#include "features/reports/domain/pnl_report.h"
#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_sale.h"
#include "features/reports/domain/vat_summary.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/debt.h"

#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivora {
namespace {

using testing::localAt;
using testing::map;
using testing::sale;
using testing::testNow;

// The amount stays text, as parsing it is part of what is tested. The id is made of category and
// amount alone, so two expenses alike in both share one id, as the two supplies of 1,180 in the
// VAT payable test do; don't use it to tell rows apart.
Expense expense(const char* category, const char* amount, const char* date,
    const char* status = "approved", const char* recipient = "", const char* note = "",
    const char* method = "cash")
{
    Expense::Fields f;
    f.id = QStringLiteral("e-%1-%2").arg(QString::fromUtf8(category), QString::fromUtf8(amount));
    f.category = QString::fromUtf8(category);
    f.amount = QString::fromUtf8(amount);
    f.date = QString::fromUtf8(date);
    f.status = QString::fromUtf8(status);
    f.recipient = QString::fromUtf8(recipient);
    f.note = QString::fromUtf8(note);
    f.paymentMethod = QString::fromUtf8(method);
    return Expense(std::move(f));
}

// Each account made here has the same id, `pm_cash`, so this suits only tests that add balances
// up. Where movements must find their account, use the overload below that takes an id.
CashAccount account(double balance)
{
    CashAccount::Fields f;
    f.id = QStringLiteral("pm_cash");
    f.name = QStringLiteral("Cash");
    f.balance = balance;
    return CashAccount(std::move(f));
}

// Makes a debt recorded on 5 January 2026 at 09:00, the day it is aged from when `due` is empty.
// Its reference `BILL-7` matches no sale in these tests, so a receivable made here counts as one
// added by hand until the test sets another reference. `status` and `writtenOff` are set apart, so
// either can be tested without the other.
Debt debt(const QString& type, double original, double paid, const QString& due,
    const QString& status = DebtStatus::current, bool writtenOff = false)
{
    Debt::Fields f;
    f.id = QStringLiteral("d-%1").arg(original);
    f.partyName = QStringLiteral("Supplier");
    f.type = type;
    f.originalAmount = original;
    f.paidAmount = paid;
    f.dueDate = due;
    f.status = status;
    f.invoiceRef = QStringLiteral("BILL-7");
    f.createdAt = QStringLiteral("2026-01-05T09:00:00");
    f.isWrittenOff = writtenOff;
    return Debt(std::move(f));
}

// Runs the same conversion the reports depend on, so a test that starts from an `Expense` also
// covers the reading of its text amount and date.
ReportExpenseList read(const ExpenseList& expenses)
{
    return reportExpensesFrom(expenses);
}

ReportSaleList read(const SaleMapList& sales)
{
    return reportSalesFromMaps(sales);
}

// Drops the time of day: a due date built from `now` becomes that day's local midnight, which lets
// the ageing test expect whole days.
QString day(const QDateTime& dt)
{
    return dt.date().toString(Qt::ISODate);
}

// An amount that can't be parsed gives 0 and a date that can't be read gives no date, yet both
// expenses still count. Only the exact status `rejected` takes an expense out: the comparison is
// case-sensitive, so `Rejected` counts.
TEST(ReportExpense, ReadsAmountDateAndCounting)
{
    const struct {
        const char* name;
        Expense expense;
        double amount;
        bool dated;
        bool counted;
    } cases[] = {
        { "groups", expense("rent", "1,200", "2026-12-01"), 1200, true, true },
        { "twoDecimals", expense("rent", "1500.50", "2026-12-01"), 1500.5, true, true },
        { "unparsable", expense("rent", "abc", "2026-12-01"), 0, true, true },
        { "dateTime", expense("rent", "5", "2026-12-01T08:30:00"), 5, true, true },
        { "noDate", expense("rent", "5", ""), 5, false, true },
        { "badDate", expense("rent", "5", "1/12/2026"), 5, false, true },
        { "rejected", expense("rent", "5", "2026-12-01", "rejected"), 5, true, false },
        { "capitalRejectedCounts", expense("rent", "5", "2026-12-01", "Rejected"), 5, true,
            true },
        { "pending", expense("rent", "5", "2026-12-01", "pending"), 5, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportExpense e = ReportExpense::fromExpense(c.expense);
        EXPECT_DOUBLE_EQ(e.amount, c.amount);
        // A missing date must stay an empty optional and not become 0, which would be a real
        // moment in 1970.
        EXPECT_EQ(e.dateMs.has_value(), c.dated);
        EXPECT_EQ(e.counted, c.counted);
    }
    // A date without a time is local midnight, not UTC. Building the expected value with `localAt`
    // keeps this true in whatever time zone the test runs.
    EXPECT_EQ(*ReportExpense::fromExpense(expense("rent", "1", "2026-12-01")).dateMs,
        localAt(2026, 12, 1, 0, 0).toMSecsSinceEpoch());
}

// Sale records read from a sale map and from the typed values of the same invoice agree.
TEST(ReportSale, ValuesAndMapAgree)
{
    // The rows take the inputs where two readers could drift apart: a status of blanks, a capital
    // letter in `Cancelled`, a quotation, and a return of 900 on a sale of 500.
    const struct {
        const char* name;
        const char* status;
        const char* type;
        double total;
        double paid;
        double returned;
    } cases[] = {
        { "paid", "paid", "invoice", 1180, 1180, 0 },
        { "partialWithReturn", "partial", "invoice", 1000, 200, 300 },
        { "blankStatus", "  ", "invoice", 500, 0, 0 },
        { "cancelled", "Cancelled", "invoice", 500, 0, 0 },
        { "quotation", "pending", "quotation", 500, 0, 0 },
        { "overReturned", "sent", "invoice", 500, 0, 900 },
    };
    // A time with no seconds or milliseconds, because the map carries dates as ISO text.
    // `Qt::ISODate` writes no milliseconds, so a date that had them would come back different from
    // `dueDateMs` below.
    const QDateTime date = localAt(2026, 11, 3, 14, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The VAT is the same expression, `c.total * 0.18`, on both sides, so the two doubles are
        // identical and the records can be compared exactly.
        const QVariantMap saleMap = sale(c.status, c.total, date,
            { { "type", c.type }, { "invoiceNumber", "INV-1" }, { "vatAmount", c.total * 0.18 },
                { "amountPaid", c.paid }, { "returnedAmount", c.returned },
                { "paymentMethod", "mpesa" }, { "customerName", "Asha" },
                { "dueDate", date.addDays(30).toString(Qt::ISODate) },
                { "items", QVariantList { map({ { "name", "Soap" }, { "total", c.total } }) } } });
        SaleValues v;
        // The id is copied from the map because the fixture sets it; all the other values are
        // written out again, so a key read wrongly from the map shows up.
        v.id = saleMap.value("id").toString();
        v.invoiceNumber = QStringLiteral("INV-1");
        v.status = QString::fromUtf8(c.status);
        v.type = QString::fromUtf8(c.type);
        v.total = c.total;
        v.tax = c.total * 0.18;
        v.amountPaid = c.paid;
        v.returnedAmount = c.returned;
        v.paymentMethod = QStringLiteral("mpesa");
        v.customerName = QStringLiteral("Asha");
        v.dateMs = date.toMSecsSinceEpoch();
        v.dueDateMs = date.addDays(30).toMSecsSinceEpoch();
        v.lines = { { QStringLiteral("Soap"), c.total } };
        // Compares whole records with `==`, so a difference between the two readers fails here
        // even when no report figure would show it.
        EXPECT_EQ(ReportSale::fromValues(v), ReportSale::fromMap(saleMap));
    }
}

// With no sales the margin would be 0 / 0; it must be 0, not NaN. The trend keeps its six months
// even when there is nothing to put in them.
TEST(PnlReport, EmptyGivesZerosAndSixMonths)
{
    const PnlReport report = computePnlReport({}, {}, {}, {}, testNow());
    EXPECT_DOUBLE_EQ(report.totalRevenue, 0);
    EXPECT_DOUBLE_EQ(report.netProfit, 0);
    EXPECT_DOUBLE_EQ(report.profitMargin, 0);
    EXPECT_EQ(report.invoiceCount, 0);
    EXPECT_TRUE(report.expensesByCategory.isEmpty());
    ASSERT_EQ(report.monthlyTrend.size(), 6);
    for (const PnlTrendMonth& month : report.monthlyTrend) {
        EXPECT_DOUBLE_EQ(month.revenue + month.expenses, 0);
    }
}

// Accrual basis: every confirmed sale, paid or not, at its value without VAT; the cost of its
// goods comes off before the gross profit; a VAT payment is no expense, nor the VAT a purchase
// holds.
TEST(PnlReport, ConfirmedSalesWithoutVatLessCostOfGoods)
{
    // A day in the month of `testNow`, so that the last trend month must equal the period's own
    // totals.
    const QDateTime d = localAt(2026, 12, 4);
    // Cost of goods is quantity times cost price, 2 x 300 = 600. The line's total of 1,000 is the
    // sale without its VAT and plays no part in the cost.
    const QVariantList soap { map({ { "name", "Soap" }, { "qty", 2 }, { "costPrice", 300 }, { "total", 1000 } }) };
    // Five sales count: 1,180 - 180 = 1,000, then 5,000, 1,200, 100,000 and 7,000, together
    // 114,200. The status is matched without regard to case or outer blanks; the third sale has
    // its status under `paymentStatus` and its total as text with a currency and a comma. The
    // partial sale counts in full though only 10 was paid. The cancelled sale, the draft and the
    // quotation count nowhere.
    const SaleMapList sales {
        sale("Paid", 1180, d, { { "vatAmount", 180 }, { "items", soap } }),
        sale(" paid", 5000, d),
        map({ { "paymentStatus", "completed" }, { "totalAmount", "TSh 1,200" },
            { "date", d.toString(Qt::ISODate) } }),
        sale("partial", 100000, d, { { "amountPaid", 10 } }),
        sale("pending", 7000, d),
        sale("cancelled", 9000, d),
        sale("draft", 9000, d),
        sale("pending", 9000, d, { { "type", "quotation" } }),
    };
    // The rent of 3,000 and 1,000 and the transport of 200 make 4,200, as `Rejected` with a
    // capital still counts. The 800 is rejected and the 5,000 is VAT paid over. The supplies hold
    // 180 of VAT, so 1,000 of their 1,180 is expense: 5,200 in all.
    const ExpenseList expenses { expense("rent", "3000", "2026-12-02"),
        expense("transport", "200", "2026-12-03", "Rejected"),
        expense("rent", "800", "2026-12-03", "rejected"), expense("rent", "1000", "2026-12-04"),
        expense("Taxes", "5000", "2026-12-04"),
        expense("supplies", "1180", "2026-12-04", "approved", "", "Stock incl. VAT") };
    // The first two lists give the period's totals, the last two the monthly trend. Passing the
    // same ones twice makes the two parts comparable.
    const PnlReport report
        = computePnlReport(read(sales), read(expenses), read(sales), read(expenses), testNow());
    const double revenue = 1000 + 5000 + 1200 + 100000 + 7000;
    EXPECT_DOUBLE_EQ(report.totalRevenue, revenue);
    EXPECT_EQ(report.invoiceCount, 5);
    EXPECT_DOUBLE_EQ(report.vatCollected, 180);
    EXPECT_DOUBLE_EQ(report.costOfGoodsSold, 600);
    EXPECT_DOUBLE_EQ(report.totalExpenses, 4200 + 1000);
    // Categories keep the order in which they first appear; sorted, `supplies` would come before
    // `transport`. The rejected expense and the VAT payment leave no category behind, not even one
    // at 0.
    EXPECT_EQ(report.expensesByCategory.keys(), (QStringList { "rent", "transport", "supplies" }));
    EXPECT_DOUBLE_EQ(report.expensesByCategory.value("rent"), 4000);
    EXPECT_DOUBLE_EQ(report.expensesByCategory.value("supplies"), 1000);
    EXPECT_DOUBLE_EQ(report.grossProfit, revenue - 600);
    EXPECT_DOUBLE_EQ(report.netProfit, revenue - 600 - 5200);
    // 5,800 is the 600 of goods and the 5,200 of expenses: 108,400 / 114,200 is about 94.9
    // percent. The margin is a percentage, not a fraction.
    EXPECT_DOUBLE_EQ(report.profitMargin, (revenue - 5800) / revenue * 100);
    EXPECT_DOUBLE_EQ(report.monthlyTrend.back().revenue, revenue);
    EXPECT_DOUBLE_EQ(report.monthlyTrend.back().expenses, 5200);
}

TEST(PnlReport, LossWithoutRevenueAndTrendMonths)
{
    // Only the February rent is passed as the period's expense, through `mid(0, 1)`; all three go
    // to the trend. The trend runs from 1 September 2024 to February 2025, so the 70 falls on its
    // first day and the 9 of 31 August just before it.
    const ExpenseList expenses { expense("rent", "5000", "2025-02-03"),
        expense("rent", "70", "2024-09-01"), expense("rent", "9", "2024-08-31") };
    const SaleMapList sales { sale("paid", 40, localAt(2024, 10, 9)) };
    const QDateTime february = localAt(2025, 2, 10);
    // The period has no sales while the trend has one of 40, so a trend built from the period's
    // list would miss the October revenue checked below.
    const PnlReport report = computePnlReport({}, read(expenses).mid(0, 1), read(sales),
        read(expenses), february);
    EXPECT_DOUBLE_EQ(report.netProfit, -5000);
    // A loss without revenue would divide -5,000 by 0; the margin is 0 instead of minus infinity.
    EXPECT_DOUBLE_EQ(report.profitMargin, 0);
    // Six months back from February cross the new year, so month and year must step back together:
    // January 2025 is followed, going back, by December 2024.
    const int months[] = { 9, 10, 11, 12, 1, 2 };
    const int years[] = { 2024, 2024, 2024, 2024, 2025, 2025 };
    ASSERT_EQ(report.monthlyTrend.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(report.monthlyTrend[i].month, months[i]);
        EXPECT_EQ(report.monthlyTrend[i].year, years[i]);
    }
    EXPECT_DOUBLE_EQ(report.monthlyTrend[0].expenses, 70);
    EXPECT_DOUBLE_EQ(report.monthlyTrend[1].revenue, 40);
    EXPECT_DOUBLE_EQ(report.monthlyTrend[5].expenses, 5000);
}

// A paid sale of 1,180 (VAT 180) with 590 returned kept half: revenue 500, VAT 90, cost of the
// goods kept 200. A fully returned one keeps nothing, its VAT included.
TEST(PnlReport, RevenueVatAndCostAreNetOfReturns)
{
    const QVariantList lines { map({ { "name", "Soap" }, { "qty", 4 }, { "costPrice", 100 }, { "total", 1000 } }) };
    const SaleMapList sales {
        sale("paid", 1180, localAt(2026, 12, 2), { { "vatAmount", 180 }, { "returnedAmount", 590 }, { "items", lines } }),
        sale("paid", 1180, localAt(2026, 12, 2), { { "vatAmount", 180 }, { "returnedAmount", 1180 }, { "items", lines } }),
    };
    // The second sale keeps nothing, so all the figures come from the first: 500 of revenue less
    // 200 of cost is 300 gross. Both sales still stand as `paid`; the return is known only from
    // `returnedAmount`.
    const PnlReport report = computePnlReport(read(sales), {}, read(sales), {}, testNow());
    EXPECT_DOUBLE_EQ(report.totalRevenue, 500);
    EXPECT_DOUBLE_EQ(report.vatCollected, 90);
    EXPECT_DOUBLE_EQ(report.costOfGoodsSold, 200);
    EXPECT_DOUBLE_EQ(report.grossProfit, 300);
    // The trend has to take returns off as well; left gross, this month would show 2,000.
    EXPECT_DOUBLE_EQ(report.monthlyTrend.back().revenue, 500);
}

TEST(ExpenseReport, GroupsAndVendors)
{
    // The salaries name no recipient: their 50 is in the total of 175 but under no vendor. The
    // rejected 999 must leave no trace in any group, so `other` and `Nobody` are missing from the
    // keys below.
    const ExpenseList expenses { expense("rent", "100", "2026-12-01", "approved", "Landlord"),
        expense("salaries", "50", "2026-12-02", "approved", "", "", "mpesa"),
        expense("rent", "25", "2026-12-03", "pending", "Landlord", "", "mpesa"),
        expense("other", "999", "2026-12-03", "rejected", "Nobody") };
    const ExpenseReport report = computeExpenseReport(read(expenses), read(expenses), testNow());
    EXPECT_DOUBLE_EQ(report.totalExpenses, 175);
    EXPECT_EQ(report.expenseCount, 3);
    EXPECT_EQ(report.byCategory.keys(), (QStringList { "rent", "salaries" }));
    EXPECT_EQ(report.byVendor.keys(), (QStringList { "Landlord" }));
    EXPECT_DOUBLE_EQ(report.byVendor.value("Landlord"), 125);
    EXPECT_EQ(report.byPaymentMethod.keys(), (QStringList { "cash", "mpesa" }));
    // Groups by method cut across categories: 50 of salaries and 25 of rent. The pending rent
    // counts like an approved one.
    EXPECT_DOUBLE_EQ(report.byPaymentMethod.value("mpesa"), 75);
    EXPECT_DOUBLE_EQ(report.monthlyTrend.back().total, 175);
}

// Receivables are 2,000 + (5,000 - 1,500) = 5,500, and stock is 10 x 200 = 2,000 at cost. With
// 39,500 of cash the assets are 47,000; less the 5,000 still open on the debt, equity is 42,000.
TEST(BalanceSheet, AssetsEqualLiabilitiesPlusEquity)
{
    const QDateTime d = localAt(2026, 10, 1);
    const SaleMapList sales { sale("paid", 9000, d), sale("unpaid", 2000, d),
        sale("partial", 5000, d, { { "amountPaid", 1500 } }) };
    const ItemMapList items { map({ { "currentStock", 10 }, { "unitPrice", 300 },
        { "costPrice", 200 } }) };
    // The second account is overdrawn. Its -500 lowers cash to 39,500; it is neither dropped nor
    // moved to the liabilities.
    const CashAccountList accounts { account(40000), account(-500) };
    const DebtList debts { debt(DebtType::payable, 6000, 1000, "2026-12-30") };
    const BalanceSheet sheet = computeBalanceSheet(accounts, read(sales), {}, items, debts);
    EXPECT_DOUBLE_EQ(sheet.cashAndEquivalents, 39500);
    EXPECT_DOUBLE_EQ(sheet.accountsReceivable, 5500);
    EXPECT_DOUBLE_EQ(sheet.inventoryValue, 2000);
    EXPECT_DOUBLE_EQ(sheet.currentAssets, 47000);
    EXPECT_DOUBLE_EQ(sheet.totalAssets, sheet.currentAssets);
    EXPECT_DOUBLE_EQ(sheet.accountsPayable, 5000);
    EXPECT_DOUBLE_EQ(sheet.currentLiabilities, 5000);
    EXPECT_DOUBLE_EQ(sheet.totalLiabilities, 5000);
    EXPECT_DOUBLE_EQ(sheet.ownersEquity, 42000);
    EXPECT_DOUBLE_EQ(sheet.totalAssets, sheet.totalLiabilities + sheet.ownersEquity);
}

// Counting every sale that is not paid or completed at its full total would put 100,000 +
// 2,500 + 4,000 = 106,500 among the assets; customers owe 60,000.
TEST(BalanceSheet, ReceivablesAreWhatIsStillOwedOnConfirmedSales)
{
    const QDateTime d = localAt(2026, 9, 1);
    const SaleMapList sales { sale("partial", 100000, d, { { "amountPaid", 40000 } }),
        sale("cancelled", 2500, d), sale("pending", 4000, d, { { "type", "quotation" } }) };
    // The cancelled sale and the quotation are unpaid in full, so either of them slipping in would
    // raise the 60,000.
    const BalanceSheet sheet = computeBalanceSheet({}, read(sales), {}, {}, {});
    EXPECT_DOUBLE_EQ(sheet.accountsReceivable, 60000);
}

// A sale's receivable debt is its unpaid remainder, counted once; a debt added by hand is owed
// besides. VAT collected is owed to the tax office until paid over.
TEST(BalanceSheet, ReceivablesFromOneTruthAndVatPayable)
{
    const QDateTime d = localAt(2026, 9, 1);
    const SaleMapList sales { sale("partial", 11800, d,
        { { "amountPaid", 1800 }, { "vatAmount", 1800 }, { "invoiceNumber", "INV-1" } }) };
    // Starts from the builder's fields so that only the reference has to change. The debt's open
    // part, 11,800 - 1,800 = 10,000, is the same money as the sale's remainder.
    Debt::Fields fromSale = debt(DebtType::receivable, 11800, 1800, "2026-10-01").fields();
    // The reference equal to the sale's invoice number is what ties the two together. With
    // `BILL-7` left in place the debt would count beside the sale, and receivables would be 20,500
    // instead of 10,500.
    fromSale.invoiceRef = QStringLiteral("INV-1");
    const DebtList debts { Debt(fromSale), debt(DebtType::receivable, 700, 200, "2026-10-01") };
    // Three ways an expense can touch VAT: the 1,000 is paid over, the second holds 180 of VAT in
    // its 1,180, and the third holds none, since its note mentions VAT only to deny it.
    const ExpenseList expenses { expense("Taxes", "1000", "2026-10-01"),
        expense("supplies", "1180", "2026-10-01", "approved", "", "with VAT"),
        expense("supplies", "1180", "2026-10-01", "approved", "", "paid cash, no VAT receipt") };
    // The last argument adds VAT known from elsewhere to what the lists give, in the order
    // collected, held in purchases, paid over.
    const BalanceSheet sheet = computeBalanceSheet({ account(3000) }, read(sales), read(expenses), {}, debts,
        VatTotals { 500, 20, 100 });
    EXPECT_DOUBLE_EQ(sheet.accountsReceivable, 10000 + 500);
    // 1,800 + 500 collected, less 180 + 20 held in purchases, less 1,000 + 100 paid over.
    EXPECT_DOUBLE_EQ(sheet.vatPayable, 2300 - 200 - 1100);
    EXPECT_DOUBLE_EQ(sheet.totalLiabilities, sheet.vatPayable);
    // Assets are 3,000 + 10,500 = 13,500 and the only liability is the 1,000 of VAT. The expenses
    // enter only through their VAT: the cash figure is the account's balance, so they are not
    // taken off it again.
    EXPECT_DOUBLE_EQ(sheet.ownersEquity, 13500 - 1000);
}

// The receivables ageing owes what the balance sheet owes: a sale's own debt is its remainder,
// aged with the sale; a debt added by hand is aged from the day it was recorded; a written-off
// one and a payable are not receivables.
TEST(AgingReport, ReceivablesAddedByHandAreAgedBesideTheSales)
{
    // The sales are placed relative to `now`, 40 days back and on the day itself, so each lands in
    // its bucket whatever date `testNow` gives.
    const QDateTime now = testNow();
    const SaleMapList sales { sale("partial", 10000, now.addDays(-40), { { "amountPaid", 4000 }, { "invoiceNumber", "INV-1" } }),
        sale("unpaid", 2500, now, { { "invoiceNumber", "INV-2" } }) };
    Debt::Fields fromSale = debt(DebtType::receivable, 10000, 4000, "").fields();
    fromSale.invoiceRef = QStringLiteral("INV-1");
    Debt::Fields byHand = debt(DebtType::receivable, 2000, 500, "").fields();
    byHand.id = QStringLiteral("lent");
    byHand.partyName = QStringLiteral("Neema");
    byHand.invoiceRef.clear();
    // With no due date, the day of recording sets the age. 70 days puts the open 1,500 in the 61
    // to 90 bucket, one that neither sale falls in.
    byHand.createdAt = now.addDays(-70).toString(Qt::ISODateWithMs);
    // The 900 keeps the status `current` and has only the written-off flag set, so the flag alone
    // must be enough to leave it out.
    const DebtList debts { Debt(fromSale), Debt(byHand), debt(DebtType::receivable, 900, 0, "", DebtStatus::current, true),
        debt(DebtType::payable, 4000, 0, "") };

    // The sales go in twice, as records and as the maps those were read from; build both from the
    // same list.
    const ArAgingReport aging = computeArAging(read(sales), sales, now, debts);
    const BalanceSheet sheet = computeBalanceSheet({}, read(sales), {}, {}, debts);
    EXPECT_DOUBLE_EQ(sheet.accountsReceivable, 6000 + 2500 + 1500);
    // Both reports must settle on the same 10,000. A rule changed in one of them alone, such as
    // how a debt is matched to its sale, breaks this line.
    EXPECT_DOUBLE_EQ(aging.totalOutstanding, sheet.accountsReceivable);
    EXPECT_DOUBLE_EQ(aging.bucket0To30.total, 2500);
    EXPECT_DOUBLE_EQ(aging.bucket31To60.total, 6000);
    ASSERT_EQ(aging.bucket61To90.items.size(), 1);
    EXPECT_EQ(aging.bucket61To90.items[0].value("customerName"), QStringLiteral("Neema"));
    EXPECT_EQ(aging.bucket61To90.items[0].value("id"), QStringLiteral("lent"));
    EXPECT_DOUBLE_EQ(aging.bucket61To90.total, 1500);
    // The sale's own debt, the written-off one and the payable were all recorded on 5 January,
    // over 90 days back. Any of them aged by itself would land here.
    EXPECT_TRUE(aging.bucketOver90.items.isEmpty());
}

// Payables read from pending expenses would be 0 here (the device writes approved expenses);
// the business owes the open part of its payable debts: 4,000 + 900.
TEST(BalanceSheet, PayablesAreOpenPayableDebts)
{
    // What is open is the original amount less what was paid, never below 0. Left negative, the
    // overpaid debt would take 150 off and give 4,750 instead of 4,900.
    const DebtList debts { debt(DebtType::payable, 5000, 1000, "2026-12-01"),
        debt(DebtType::payable, 900, 0, ""),
        debt(DebtType::payable, 700, 700, "2026-11-01", DebtStatus::paid),
        debt(DebtType::payable, 800, 0, "2026-11-01", DebtStatus::writtenOff, true),
        debt(DebtType::payable, 300, 450, "2026-11-01"), // overpaid: owes nothing
        debt(DebtType::receivable, 6000, 0, "2026-11-01") };
    const BalanceSheet sheet = computeBalanceSheet({}, {}, {}, {}, debts);
    EXPECT_DOUBLE_EQ(sheet.accountsPayable, 4900);
    // The receivable debt, not from a sale, is owed to the business.
    EXPECT_DOUBLE_EQ(sheet.accountsReceivable, 6000);
    EXPECT_DOUBLE_EQ(sheet.ownersEquity, 6000 - 4900);
}

// At selling price the stock would read 10 x 1,500 + 2 x 800 = 16,600; at cost it is
// 10 x 1,000. An item without a cost price counts 0, and stock below 0 is no debt.
TEST(BalanceSheet, InventoryAtCost)
{
    // Only the first and third items have value: 10 x 1,000 and 3 x 60, the latter with its stock
    // as text and its cost under `buyingPrice`. The -4 at 70 would take 280 off if stock below 0
    // were not held at 0.
    const ItemMapList items {
        map({ { "currentStock", 10 }, { "unitPrice", 1500 }, { "costPrice", 1000 } }),
        map({ { "currentStock", 2 }, { "unitPrice", 800 } }),
        map({ { "currentStock", "3" }, { "unitPrice", 100 }, { "buyingPrice", 60 } }),
        map({ { "currentStock", -4 }, { "unitPrice", 100 }, { "costPrice", 70 } }),
        map({ { "stock", 50 }, { "unitPrice", 100 } }), // reads currentStock only
    };
    const BalanceSheet sheet = computeBalanceSheet({}, {}, {}, items, {});
    EXPECT_DOUBLE_EQ(sheet.inventoryValue, 10000 + 180);
    // The two are the items with no cost price, the second and the last. They add nothing to the
    // 10,180.
    EXPECT_EQ(sheet.inventoryItemsAtSellingPrice, 2);
}

// An empty `from` or `to` means that side is no account of the business: money in has only a `to`,
// money out only a `from`, a transfer has both. The movement is put at local midnight of its day,
// which is inside a range that starts on that day.
ReportCashMove move(ReportCashMove::Kind kind, double amount, const char* from, const char* to,
    const QDate& day, const char* label, bool owner = false)
{
    return { kind, amount, QString::fromUtf8(from), QString::fromUtf8(to),
        QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch(), QString::fromUtf8(label), owner };
}

CashAccount account(const char* id, double balance)
{
    CashAccount::Fields f;
    f.id = QString::fromUtf8(id);
    // The name equals the id, which is why the opening line expected below reads `mpesa`.
    f.name = f.id;
    f.balance = balance;
    return CashAccount(std::move(f));
}

// The statement reads the cash ledger: part payments, collections and refunds come in as they
// were booked; a transfer between the business's own accounts moves no cash; an unpaid credit
// expense is not in it at all.
TEST(CashFlowReport, FromTheCashLedger)
{
    using K = ReportCashMove::Kind;
    const QDate nov(2026, 11, 30);
    const QDate dec(2026, 12, 3);
    ReportCashLedger ledger;
    // The day each account began. Cash began before the range, so its opening money belongs to the
    // range's opening balance; M-Pesa began on 2 December, inside it, so its opening 50 is an
    // inflow.
    ledger.starts = { { "cash", "Cash", localAt(2026, 11, 1, 0).toMSecsSinceEpoch() },
        { "mpesa", "M-Pesa", localAt(2026, 12, 2, 0).toMSecsSinceEpoch() } };
    // One movement comes before the range and one after it. The first must go into the opening
    // balance, and the last must be taken back out of the accounts' balances to find the closing
    // one.
    ledger.moves = {
        move(K::in, 400, "", "cash", nov, "Sale INV-202511-XY"),
        move(K::in, 500, "", "cash", dec, "Sale INV-202512-AB12CD34"),
        move(K::in, 300, "", "mpesa", dec, "Debt payment \u00b7 INV-202511-XY"),
        move(K::out, 200, "cash", "", dec, "Rent"),
        move(K::transfer, 250, "cash", "mpesa", dec, "To M-Pesa"),
        move(K::out, 60, "mpesa", "", QDate(2026, 12, 20), "Later"),
    };
    // Cash opened with 1,000 on 1 November; M-Pesa with 50 on 2 December.
    const CashAccountList accounts { account("cash", 1000 + 400 + 500 - 200 - 250),
        account("mpesa", 50 + 300 + 250 - 60) };
    const ReportDateRange range(localAt(2026, 12, 1, 0), localAt(2026, 12, 17, 0), ReportPeriod::custom);
    const CashFlowReport report = computeCashFlowReport(ledger, accounts, range);
    // Cash alone: 1,000 + 400. The same figure comes from working back from its balance: 1,450
    // less the 500 in, plus the 200 out and the 250 transferred, is 1,400.
    EXPECT_DOUBLE_EQ(report.openingBalance, 1400);
    EXPECT_DOUBLE_EQ(report.totalInflows, 500 + 300 + 50);
    EXPECT_DOUBLE_EQ(report.totalOutflows, 200);
    // 850 in less 200 out. The transfer of 250 would swell both sides if it counted, though the
    // difference would not show it; the two totals above do.
    EXPECT_DOUBLE_EQ(report.netCashFlow, 650);
    // The accounts on 17 December: all but the 60 paid out on the 20th.
    EXPECT_DOUBLE_EQ(report.closingBalance, accounts[0].balance() + accounts[1].balance() + 60);
    // The order is part of the check: movements as the ledger holds them, then the openings,
    // although M-Pesa opened a day before the movements listed. The transfer has no line. The
    // opening line takes its name from the account, `mpesa`, not from the `M-Pesa` in the ledger's
    // starts.
    const QList<CashFlowLine> expected { { 500, true, "Sale INV-202512-AB12CD34" },
        { 300, true, "Debt payment \u00b7 INV-202511-XY" }, { 200, false, "Rent" },
        { 50, true, "Opening balance: mpesa", "Salio la mwanzo: mpesa" } };
    EXPECT_EQ(report.lines, expected);

    // A method's account is stored under its Swahili name: its opening line names it in each
    // language.
    ReportCashLedger fresh;
    // There are no movements here, so the whole balance of 700 is what the account opened with,
    // and it comes in on 2 December.
    fresh.starts = { { "pm_cash", "Taslimu", localAt(2026, 12, 2, 0).toMSecsSinceEpoch() } };
    CashAccount::Fields till;
    till.id = QStringLiteral("pm_cash");
    till.name = QStringLiteral("Taslimu");
    till.balance = 700;
    const CashFlowReport opened = computeCashFlowReport(fresh, { CashAccount(std::move(till)) }, range);
    EXPECT_EQ(opened.lines,
        QList<CashFlowLine>({ { 700, true, "Opening balance: Cash", "Salio la mwanzo: Taslimu" } }));

    // A range before anything began opens and closes at 0; all time ends with the accounts.
    const CashFlowReport before = computeCashFlowReport(ledger, accounts,
        ReportDateRange(localAt(2026, 10, 1, 0), localAt(2026, 10, 31, 0), ReportPeriod::custom));
    // Neither account had begun in October, so their present balances must not leak back into the
    // range.
    EXPECT_DOUBLE_EQ(before.openingBalance, 0);
    EXPECT_DOUBLE_EQ(before.closingBalance, 0);
    const CashFlowReport all = computeCashFlowReport(ledger, accounts,
        ReportDateRange(localAt(2026, 10, 1, 0), localAt(2026, 12, 31, 0), ReportPeriod::custom));
    // Both accounts begin inside this range, so their 1,000 and 50 are inflows and the opening
    // balance is 0.
    EXPECT_DOUBLE_EQ(all.openingBalance, 0);
    EXPECT_DOUBLE_EQ(all.closingBalance, accounts[0].balance() + accounts[1].balance());
    // Works back from the balance through the account's movements: 1,450 - (400 + 500 - 200 - 250)
    // = 1,000.
    EXPECT_DOUBLE_EQ(accountOpeningBalance(QStringLiteral("cash"), accounts[0].balance(), ledger), 1000);
}

// A range holding every sale is the list itself; its sums must be those of the range and the
// whole list kept apart, in the same order to the last bit.
// Many accounts, each id a copy of its own on every movement (as a ledger read in parts holds
// them): every account's movements still add up to its own balances.
TEST(CashFlowReport, ManyAccountsEachIdACopyOfItsOwn)
{
    using K = ReportCashMove::Kind;
    // One date before the range, one in it and one after, so that each account has a movement of
    // each sort.
    const QDate early(2026, 11, 10);
    const QDate inside(2026, 12, 5);
    const QDate after(2026, 12, 20);
    ReportCashLedger ledger;
    CashAccountList accounts;
    double opening = 0;
    double closing = 0;
    for (int a = 0; a < 40; ++a) {
        const auto id = [a] { return QStringLiteral("acct-%1").arg(a); }; // a fresh copy each time
        // Holds the bytes for as long as the three calls below use their pointer; `move` makes its
        // own string from them each time.
        const QByteArray idBytes = id().toUtf8();
        ledger.moves.append(move(K::in, 100.0 * (a + 1), "", idBytes.constData(), early, "In"));
        ledger.moves.append(move(K::out, 10.0 * (a + 1), idBytes.constData(), "", inside, "Out"));
        ledger.moves.append(move(K::in, 1.0 * (a + 1), "", idBytes.constData(), after, "Later"));
        // For the first account: 5,000 + 100 - 10 + 1 = 5,091 now, so 5,100 when the range opens
        // and 5,090 when it closes. A movement credited to the wrong account or missed shifts
        // these sums.
        const double balance = 5000 + 100.0 * (a + 1) - 10.0 * (a + 1) + 1.0 * (a + 1);
        CashAccount::Fields f;
        f.id = id();
        f.name = f.id;
        f.balance = balance;
        accounts.append(CashAccount(std::move(f)));
        opening += 5000 + 100.0 * (a + 1);
        closing += balance - 1.0 * (a + 1);
    }
    const ReportDateRange range(localAt(2026, 12, 1, 0), localAt(2026, 12, 17, 0), ReportPeriod::custom);
    const CashFlowReport report = computeCashFlowReport(ledger, accounts, range);
    EXPECT_DOUBLE_EQ(report.openingBalance, opening);
    EXPECT_DOUBLE_EQ(report.closingBalance, closing);
    // One line per account, its movement of 5 December. The ledger has no starts, so the 5,000
    // each account held at first is simply there before the range and gives no opening line.
    EXPECT_EQ(report.lines.size(), 40);
}

TEST(PnlReport, ARangeThatIsTheWholeListSumsAsTwoLists)
{
    SaleMapList sales;
    // Every fifth sale is cancelled, so some are skipped even though the range holds the whole
    // list.
    const char* const statuses[] = { "paid", "partial", "completed", "unpaid", "cancelled" };
    for (int i = 0; i < 40; ++i) {
        // Amounts whose sum depends on the order they are added in.
        const double total = i % 7 == 0 ? 1e15 + i : 0.1 * (i + 1);
        // Days run from 1 to 28, so the date is valid in every month, February included.
        sales.append(sale(statuses[i % 5], total, localAt(2026, 1 + i % 12, 1 + i % 28)));
    }
    const ReportSaleList all = read(sales);
    const ReportExpenseList expenses = read(ExpenseList { expense("rent", "1000", "2026-12-01") });
    // The six trend months end in December 2026 and then in March 2027, so the trend covers
    // different parts of the list.
    for (const QDateTime& now : { testNow(), localAt(2027, 3, 1) }) {
        const ReportDateRange range(localAt(2026, 1, 1, 0), localAt(2027, 1, 31), ReportPeriod::custom);
        const ReportSaleList inRange = filterSalesInRange(all, range);
        // Equal addresses show that the filter gave back the same shared list and no copy. Without
        // this the comparison below would set two separate lists against each other and prove
        // nothing.
        ASSERT_EQ(inRange.constData(), all.constData());
        // Building from iterators gives a list with storage of its own; a plain copy of a `QList`
        // would go on sharing it.
        const ReportSaleList apart(all.begin(), all.end());
        const PnlReport one = computePnlReport(inRange, expenses, all, expenses, now);
        const PnlReport two = computePnlReport(apart, expenses, all, expenses, now);
        // Exact equality on purpose: `EXPECT_DOUBLE_EQ` allows a few units in the last place. Near
        // 1e15 doubles are 0.125 apart, so adding the small amounts in another order can change
        // the result.
        EXPECT_EQ(one.totalRevenue, two.totalRevenue);
        EXPECT_EQ(one.vatCollected, two.vatCollected);
        EXPECT_EQ(one.invoiceCount, two.invoiceCount);
        EXPECT_EQ(one.monthlyTrend, two.monthlyTrend);
        // Guards against two trends that agree only because both are empty.
        EXPECT_TRUE(std::any_of(one.monthlyTrend.begin(), one.monthlyTrend.end(),
            [](const PnlTrendMonth& m) { return m.revenue > 0.0; }));
    }
}

TEST(VatSummary, OutputVatFromConfirmedSalesNetOfReturns)
{
    const QDateTime d = localAt(2026, 12, 3);
    const SaleMapList sales {
        sale("paid", 1180, d, { { "vatAmount", 180 } }),
        sale("unpaid", 590, d, { { "vat", "90" } }), // owed, still charged
        sale("paid", 1000, d, { { "vatAmount", 0 } }),
        // Half returned: half the VAT goes back.
        sale("paid", 2360, d, { { "vatAmount", 360 }, { "returnedAmount", 1180 } }),
        sale("paid", 1180, d, { { "vatAmount", 180 }, { "returnedAmount", 1180 } }),
        // Counting these, as every status would, adds 3 x 180 that nobody owes.
        sale("cancelled", 1180, d, { { "vatAmount", 180 } }),
        sale("draft", 1180, d, { { "vatAmount", 180 } }),
        sale("pending", 1180, d, { { "vatAmount", 180 }, { "type", "quotation" } }),
        map({ { "status", "paid" }, { "vatAmount", 18 }, { "amount", 118 },
            { "date", d.toString(Qt::ISODate) } }), // "amount" is not a taxable total
    };
    const VatSummary summary = computeVatSummary(read(sales), {});
    // The second sale has its VAT as text under `vat`. The half-returned one gives 360 x 1,180 /
    // 2,360 = 180, and the fully returned one 0.
    EXPECT_DOUBLE_EQ(summary.outputVat, 180 + 90 + 180 + 18);
    // The four are the sales that still carry VAT: the first two, the half-returned one and the
    // last. A sale with no VAT, or with all of it returned, is not counted.
    EXPECT_EQ(summary.taxableInvoiceCount, 4);
    // Taxable sales are the values without VAT.
    EXPECT_DOUBLE_EQ(summary.taxableSales, 1000 + 500 + 1000 + 100);
}

// A VAT payment of 1,180 read as a VAT-inclusive purchase would add 180 of input VAT and
// lower what is owed; it is money paid over, not VAT held in a price.
TEST(VatSummary, InputVatFromPurchasesNotFromVatPayments)
{
    // The first three are VAT payments, known by their category or by their note, in English or
    // Swahili. Of the rest only the 1,180 and the pending 2,360 hold VAT: one is rejected, one
    // doesn't mention VAT, and one says there is no VAT invoice.
    const ExpenseList expenses {
        expense("other", "1180", "2026-12-02", "approved", "", "Paid VAT"),
        expense("Taxes", "5000", "2026-12-02"),
        expense("other", "2000", "2026-12-02", "approved", "", "Malipo ya VAT"),
        expense("supplies", "1,180", "2026-12-02", "approved", "", "Stock incl. VAT"),
        expense("supplies", "2360", "2026-12-02", "pending", "", "vat invoice"),
        expense("supplies", "590", "2026-12-02", "rejected", "", "with VAT"),
        expense("supplies", "700", "2026-12-02", "approved", "", "no tax words"),
        expense("supplies", "1180", "2026-12-02", "approved", "", "Paid cash, no VAT invoice"),
    };
    const VatSummary summary = computeVatSummary({}, read(expenses));
    EXPECT_EQ(summary.taxableExpenseCount, 2);
    // Purchases are summed with their VAT inside, 1,180 + 2,360, unlike taxable sales, which are
    // given without it.
    EXPECT_DOUBLE_EQ(summary.taxablePurchases, 3540);
    // The VAT is taken out of the price, not added to it: 3,540 x 18 / 118 = 540. The division can
    // leave a rounding error, hence the tolerance.
    EXPECT_NEAR(summary.inputVat, 540, 1e-9);
    // Output less input VAT. With no sales it goes below 0 and is not held at 0.
    EXPECT_NEAR(summary.netVat, -540, 1e-9);
}

TEST(PayablesAging, AgedByDueDateWithTheEntryKeys)
{
    const QDateTime now = testNow();
    // The rows sit on the edges of the buckets: 30 days is still in the first, while 31, 61 and 91
    // each open the next. A debt not yet due has age 0, not -10.
    const struct {
        const char* name;
        QString due;
        qint64 age;
        int bucket;
    } cases[] = {
        { "notYetDue", day(now.addDays(10)), 0, 0 },
        { "dueThirtyDaysAgo", day(now.addDays(-30)), 30, 0 },
        { "dueThirtyOne", day(now.addDays(-31)), 31, 1 },
        { "dueSixtyOne", day(now.addDays(-61)), 61, 2 },
        { "dueNinetyOne", day(now.addDays(-91)), 91, 3 },
        // No due date: from the day it was recorded, 2026-01-05 09:00.
        { "recordedDay", QString(), 346, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The receivable has the same due date, so it would join the same bucket if the type were
        // ignored; the single item and the total of 600 rule that out.
        const ApAgingReport report = computeApAging({ debt(DebtType::payable, 900, 300, c.due),
                                                         debt(DebtType::receivable, 50, 0, c.due) },
            now);
        // In the order of the `bucket` index in the table.
        const AgingBucket* buckets[] = { &report.bucket0To30, &report.bucket31To60,
            &report.bucket61To90, &report.bucketOver90 };
        // An assertion that stops the test, since the next line reads the first item.
        ASSERT_EQ(buckets[c.bucket]->items.size(), 1);
        const QVariantMap entry = buckets[c.bucket]->items[0];
        // A `QVariantMap` gives its keys sorted, and the underscore comes before small letters.
        // The check is on the exact set, so adding a key to the entry means changing this list.
        EXPECT_EQ(entry.keys(), (QStringList { "_ageDays", "_amount", "amount", "category", "date",
                                    "id", "recipient", "status" }));
        // Due dates are local midnights: the age counts from the start of that day.
        EXPECT_EQ(entry.value("_ageDays").toLongLong(), c.age);
        // Both keys hold what is still open, 900 - 300, not the original amount.
        EXPECT_DOUBLE_EQ(entry.value("_amount").toDouble(), 600);
        EXPECT_DOUBLE_EQ(entry.value("amount").toDouble(), 600);
        EXPECT_EQ(entry.value("recipient"), QStringLiteral("Supplier"));
        // The entry has the keys of an expense: the debt's reference goes under `category` and its
        // party under `recipient`.
        EXPECT_EQ(entry.value("category"), QStringLiteral("BILL-7"));
        EXPECT_DOUBLE_EQ(report.totalOutstanding, 600);
    }
}

} // namespace
} // namespace kivora

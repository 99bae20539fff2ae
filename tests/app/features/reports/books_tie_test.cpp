#include "features/reports/data/report_source_reader.h"
#include "features/reports/data/reports_providers.h"

#include "core/database/connection.h"
#include "core/database/sql_value.h"
#include "core/utils/money.h"
#include "core/database/schema_migrator.h"
#include "features/reports/domain/aging_report.h"
#include "features/reports/domain/balance_sheet.h"
#include "features/reports/domain/cash_flow_report.h"
#include "features/reports/domain/inventory_valuation_report.h"
#include "features/reports/domain/pnl_report.h"
#include "features/reports/domain/sales_report.h"
#include "features/reports/domain/vat_summary.h"
#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <random>

namespace kivora {
namespace {

using testing::localAt;

// A set of books written row by row as the write paths leave them: every sale with its lines
// (unit cost kept), its money in the cash ledger and the account's balance; expenses paid from an
// account or owed; stock moved by every sale, purchase and return.
class Books {
public:
    Books()
    {
        EXPECT_TRUE(dir_.isValid());
        db_ = std::make_unique<Connection>(dir_.filePath(QStringLiteral("books.sqlite")));
        SchemaMigrator(*db_).open();
    }

    Connection& db() { return *db_; }

    static QString day(const QDateTime& at) { return at.date().toString(Qt::ISODate); }

    // An account opened on `at` with the owner's `opening` money in it.
    void account(const char* id, double opening, const QDateTime& at)
    {
        db_->execute(QStringLiteral("INSERT INTO cash_accounts (id, business_id, name, type, balance, "
                                    "created_at, updated_at) VALUES (?, 'biz', ?, 'Cash', ?, ?, ?)"),
            { id, id, opening, at.toMSecsSinceEpoch(), at.toMSecsSinceEpoch() });
    }

    void item(const char* id, double stock, double price, double cost)
    {
        db_->execute(QStringLiteral("INSERT INTO inventory_items (id, business_id, name, quantity, unit_price, "
                                    "cost_price, created_at, updated_at) VALUES (?, 'biz', ?, ?, ?, ?, 1, 1)"),
            { id, id, stock, price, cost });
    }

    void stock(const QString& item, double delta)
    {
        db_->execute(QStringLiteral("UPDATE inventory_items SET quantity = quantity + ? WHERE id = ?"), { delta, item });
    }

    void move(const char* type, double amount, const QString& from, const QString& to, const QDateTime& at,
        const QString& description, const char* activity = "operating")
    {
        const QString id = QStringLiteral("t%1").arg(++moves_);
        db_->execute(QStringLiteral("INSERT INTO cash_transactions (id, business_id, type, amount, from_account_id, "
                                    "to_account_id, description, date, reference, activity_category, created_at, "
                                    "updated_at) VALUES (?, 'biz', ?, ?, ?, ?, ?, ?, '', ?, ?, ?)"),
            { id, type, amount, from, to, description, day(at), activity, at.toMSecsSinceEpoch(),
                at.toMSecsSinceEpoch() });
        if (!from.isEmpty())
            db_->execute(QStringLiteral("UPDATE cash_accounts SET balance = balance - ? WHERE id = ?"), { amount, from });
        if (!to.isEmpty())
            db_->execute(QStringLiteral("UPDATE cash_accounts SET balance = balance + ? WHERE id = ?"), { amount, to });
    }

    struct Line {
        QString item;
        double qty;
        double price;
        std::optional<double> unitCost; // none: a line written before costs were kept
    };

    // A sale of `lines` less `discount`, with `vat` on top, `paid` of it into `account`.
    QString sale(const QDateTime& at, const QList<Line>& lines, double discount, double vat, double paid,
        const char* account, const char* customer = "Asha", const char* status = nullptr)
    {
        const QString id = QStringLiteral("s%1").arg(++sales_);
        const QString number = QStringLiteral("INV-%1").arg(sales_);
        double subtotal = 0;
        for (const Line& l : lines)
            subtotal += l.qty * l.price;
        const double total = subtotal - discount + vat;
        const QString st = status ? QString::fromUtf8(status)
            : paid >= total     ? QStringLiteral("paid")
            : paid > 0          ? QStringLiteral("partial")
                                : QStringLiteral("unpaid");
        db_->execute(QStringLiteral("INSERT INTO invoices (id, business_id, customer_id, customer_name, invoice_number, "
                                    "date, due_date, status, doc_type, subtotal, discount_amount, tax, total, "
                                    "amount_paid, payment_method, created_at, updated_at) VALUES (?, 'biz', 'c1', ?, "
                                    "?, ?, ?, ?, 'invoice', ?, ?, ?, ?, ?, ?, ?, ?)"),
            { id, customer, number, at.toString(Qt::ISODate), at.addDays(30).toString(Qt::ISODate), st, subtotal,
                discount, vat, total, paid, account ? QString::fromUtf8(account) : QString(),
                at.toMSecsSinceEpoch(), at.toMSecsSinceEpoch() });
        int place = 0;
        for (const Line& l : lines) {
            db_->execute(QStringLiteral("INSERT INTO invoice_items (id, invoice_id, name, quantity, unit_price, total, "
                                        "product_id, unit_cost) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                { id + QStringLiteral("_%1").arg(place++), id, l.item, l.qty, l.price, l.qty * l.price, l.item,
                    l.unitCost ? SqlValue(*l.unitCost) : SqlValue() });
            stock(l.item, -l.qty);
        }
        if (paid > 0)
            move("deposit", paid, {}, QString::fromUtf8(account), at, QStringLiteral("Sale ") + number);
        return id;
    }

    // A payment on a sale: its amount paid raised and the money booked.
    void collect(const QString& saleId, double amount, const QDateTime& at, const char* account)
    {
        db_->execute(QStringLiteral("UPDATE invoices SET amount_paid = amount_paid + ?, status = CASE WHEN "
                                    "amount_paid + ? >= total - returned_amount THEN 'paid' ELSE 'partial' END "
                                    "WHERE id = ?"),
            { amount, amount, saleId });
        move("deposit", amount, {}, QString::fromUtf8(account), at, QStringLiteral("Debt payment ") + saleId);
    }

    // Goods worth `credit` (VAT included) come back: stock back, and what was paid refunded beyond
    // what is still owed.
    void giveBack(const QString& saleId, const QString& item, double qty, double credit, double refund,
        const QDateTime& at, const char* account)
    {
        db_->execute(QStringLiteral("UPDATE invoices SET returned_amount = returned_amount + ?, has_return = 1, "
                                    "amount_paid = amount_paid - ? WHERE id = ?"),
            { credit, refund, saleId });
        stock(item, qty);
        if (refund > 0)
            move("withdrawal", refund, QString::fromUtf8(account), {}, at, QStringLiteral("Refund ") + saleId);
    }

    void deleteSale(const QString& saleId)
    {
        db_->execute(QStringLiteral("UPDATE invoices SET is_deleted = 1 WHERE id = ?"), { saleId });
    }

    // An expense paid from `account`, or owed to the supplier when `account` is null.
    void expense(const QDateTime& at, const char* category, double amount, const char* note, const char* account)
    {
        const QString id = QStringLiteral("e%1").arg(++expenses_);
        db_->execute(QStringLiteral("INSERT INTO expenses (id, business_id, category, amount, date, note, recipient, "
                                    "payment_method, status, created_at, updated_at) VALUES (?, 'biz', ?, ?, ?, ?, "
                                    "'Supplier', 'cash', 'approved', ?, ?)"),
            { id, category, amount, day(at), note, at.toMSecsSinceEpoch(), at.toMSecsSinceEpoch() });
        if (account)
            move("withdrawal", amount, QString::fromUtf8(account), {}, at, QString::fromUtf8(category));
        else
            owe(id, amount, at);
    }

    // Stock bought: paid from `account`, or owed when it is null.
    void purchase(const QDateTime& at, const QString& item, double qty, double cost, const char* account)
    {
        stock(item, qty);
        if (account)
            move("withdrawal", qty * cost, QString::fromUtf8(account), {}, at, QStringLiteral("Purchase ") + item);
        else
            owe(QStringLiteral("p%1").arg(++purchases_), qty * cost, at);
    }

    void owe(const QString& ref, double amount, const QDateTime& at)
    {
        db_->execute(QStringLiteral("INSERT INTO debts (id, business_id, party_name, type, original_amount, due_date, "
                                    "invoice_ref, debt_created_at, created_at, updated_at) VALUES (?, 'biz', "
                                    "'Supplier', 'payable', ?, ?, ?, ?, 1, 1)"),
            { QStringLiteral("d-") + ref, amount, day(at.addDays(14)), ref, at.toString(Qt::ISODate) });
    }

    ReportSources read() { return readReportSources(*db_, QStringLiteral("biz"), true); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<Connection> db_;
    int moves_ = 0;
    int sales_ = 0;
    int expenses_ = 0;
    int purchases_ = 0;
};

ReportDateRange between(const QDateTime& start, const QDateTime& end)
{
    return ReportDateRange(start, end, ReportPeriod::custom);
}

// One shop's first days, worked by hand. Capital 300,000 in cash and 50,000 on M-Pesa
// (1 December). Soap costs 600 and sells at 1,000; rice costs 1,500 and sells at 2,000; the
// charcoal has no cost price.
class HandWorkedBooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QDateTime d1 = localAt(2026, 12, 1, 8);
        const QDateTime d2 = localAt(2026, 12, 2, 23, 30); // late: a range over midnight
        const QDateTime d3 = localAt(2026, 12, 3, 0, 30);
        b.account("cash", 300000, d1);
        b.account("mpesa", 50000, d1);
        b.item("soap", 0, 1000, 600);
        b.item("rice", 0, 2000, 1500);
        b.item("charcoal", 5, 500, 0);
        b.purchase(d1, QStringLiteral("soap"), 50, 600, "cash");    // 30,000 paid
        b.purchase(d1, QStringLiteral("rice"), 20, 1500, nullptr); // 30,000 owed
        // 1: cash, with VAT: 10 soap = 10,000 + 1,800 VAT.
        b.sale(d1, { { "soap", 10, 1000, 600 } }, 0, 1800, 11800, "cash");
        // 2: on credit, no VAT, a discount of 1,000: 4 rice = 8,000 - 1,000; 2,000 paid down.
        const QString credit = b.sale(d1, { { "rice", 4, 2000, 1500 } }, 1000, 0, 2000, "mpesa", "Baraka");
        // 3: walk-in, charcoal without a cost, 6 sold with 5 in stock: stock goes below 0.
        b.sale(d2, { { "charcoal", 6, 500, std::nullopt } }, 0, 0, 3000, "cash", "");
        // 4: soap with VAT, later half returned (credit 5,900 of 11,800, refunded).
        const QString returned = b.sale(d2, { { "soap", 10, 1000, 600 } }, 0, 1800, 11800, "cash");
        b.giveBack(returned, QStringLiteral("soap"), 5, 5900, 5900, d2, "cash");
        // 5: deleted: counts nowhere (its money was moved back by the deletion).
        b.deleteSale(b.sale(d3, { { "soap", 2, 1000, 600 } }, 0, 0, 0, nullptr));
        b.stock(QStringLiteral("soap"), 2);
        // A debt collection of 3,000 on sale 2.
        b.collect(credit, 3000, d3, "mpesa");
        b.expense(d2, "Rent", 20000, "", "cash");
        b.expense(d2, "Supplies", 1180, "Bags incl. VAT", nullptr); // on credit, 180 VAT
        b.expense(d3, "Supplies", 590, "paid cash, no VAT receipt", "cash");
        b.expense(d3, "Taxes", 1000, "VAT remittance", "cash");
        b.move("transfer", 10000, QStringLiteral("cash"), QStringLiteral("mpesa"), d3, QStringLiteral("To M-Pesa"));
    }

    Books b;
};

TEST_F(HandWorkedBooks, EveryReportForADayAMonthAllTimeAndOverMidnight)
{
    const ReportSources s = b.read();
    const QDateTime now = localAt(2026, 12, 17, 10);
    struct Case {
        const char* name;
        ReportDateRange range;
        // Profit and loss.
        double revenue, cogs, expenses, vatOut;
        int invoices;
        // VAT summary.
        double taxableSales, vatIn;
        // Cash flow.
        double opening, inflows, outflows;
    };
    // Revenue: 10,000 + 7,000 + 3,000 + 5,000 (sale 4 kept half, VAT 900 of 1,800).
    // Cost: 6,000 + 6,000 + 0 (no cost) + 3,000 (half of 6,000 kept).
    // Expenses: rent 20,000 + bags 1,000 (without their VAT) + 590; the VAT remittance is none.
    const Case cases[] = {
        { "day1", between(localAt(2026, 12, 1, 0), localAt(2026, 12, 1, 0)), 17000, 12000, 0, 1800, 2, 10000, 0,
            0, 350000 + 11800 + 2000, 30000 },
        // 2 December 22:00 to 3 December 02:00 holds sales 3 and 4, the rent, bags, the
        // collection, the remittance and the transfer.
        { "overMidnight", between(localAt(2026, 12, 2, 22), localAt(2026, 12, 3, 2)), 8000, 3000,
            21000 + 590, 900, 2, 5000, 180, 350000 + 13800 - 30000, 3000 + 11800 + 3000, 5900 + 20000 + 590 + 1000 },
        // The sale at 23:30 belongs to 2 December, the collection at 00:30 to the 3rd.
        { "day2", between(localAt(2026, 12, 2, 0), localAt(2026, 12, 2, 0)), 8000, 3000, 21000, 900, 2, 5000, 180,
            350000 + 13800 - 30000, 3000 + 11800, 5900 + 20000 },
        { "day3", between(localAt(2026, 12, 3, 0), localAt(2026, 12, 3, 0)), 0, 0, 590, 0, 0, 0, 0,
            350000 + 13800 - 30000 + 14800 - 25900, 3000, 590 + 1000 },
        { "month", ReportDateRange::forPeriod(ReportPeriod::thisMonth, now), 25000, 15000, 21590, 2700, 4, 15000,
            180, 0, 350000 + 11800 + 2000 + 3000 + 11800 + 3000, 30000 + 5900 + 20000 + 590 + 1000 },
        { "allTime", between(localAt(2020, 1, 1, 0), now), 25000, 15000, 21590, 2700, 4, 15000, 180, 0,
            350000 + 11800 + 2000 + 3000 + 11800 + 3000, 30000 + 5900 + 20000 + 590 + 1000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportRangeLists lists = reportRangeListsOf(s, c.range);
        const PnlReport pnl = pnlFromSources(s, lists, now);
        EXPECT_DOUBLE_EQ(pnl.totalRevenue, c.revenue);
        EXPECT_DOUBLE_EQ(pnl.costOfGoodsSold, c.cogs);
        EXPECT_DOUBLE_EQ(pnl.grossProfit, c.revenue - c.cogs);
        EXPECT_NEAR(pnl.totalExpenses, c.expenses, 1e-9);
        EXPECT_NEAR(pnl.netProfit, c.revenue - c.cogs - c.expenses, 1e-9);
        EXPECT_DOUBLE_EQ(pnl.vatCollected, c.vatOut);
        EXPECT_EQ(pnl.invoiceCount, c.invoices);
        const VatSummary vat = vatFromSources(lists);
        EXPECT_DOUBLE_EQ(vat.outputVat, c.vatOut);
        EXPECT_DOUBLE_EQ(vat.taxableSales, c.taxableSales);
        EXPECT_NEAR(vat.inputVat, c.vatIn, 1e-9);
        const CashFlowReport flow = cashFlowFromSources(s, lists, c.range);
        EXPECT_DOUBLE_EQ(flow.openingBalance, c.opening);
        EXPECT_DOUBLE_EQ(flow.totalInflows, c.inflows);
        EXPECT_DOUBLE_EQ(flow.totalOutflows, c.outflows);
        EXPECT_DOUBLE_EQ(flow.closingBalance, c.opening + c.inflows - c.outflows);
        const SalesReport sales = salesFromSources(s, c.range, now);
        EXPECT_DOUBLE_EQ(sales.totalRevenue, c.revenue);
        double products = 0, methods = 0;
        for (const auto& [name, value] : sales.byProduct.entries())
            products += value;
        for (const auto& [name, value] : sales.byPaymentMethod.entries())
            methods += value;
        EXPECT_NEAR(products, c.revenue, 1e-6);
        EXPECT_NEAR(methods, c.revenue, 1e-6);
    }

    // The position now. Cash 300,000 - 30,000 + 11,800 + 3,000 + 11,800 - 5,900 - 20,000 - 590
    // - 1,000 - 10,000 = 259,110; M-Pesa 50,000 + 2,000 + 3,000 + 10,000 = 65,000.
    const BalanceSheet sheet = balanceSheetFromSources(s);
    EXPECT_DOUBLE_EQ(sheet.cashAndEquivalents, 259110 + 65000);
    EXPECT_DOUBLE_EQ(sheet.accountsReceivable, 2000); // sale 2: 7,000 less 5,000 paid
    // Soap 50 - 10 - 10 + 5 = 35 at 600; rice 16 at 1,500; charcoal below 0 and without cost.
    EXPECT_DOUBLE_EQ(sheet.inventoryValue, 35 * 600 + 16 * 1500);
    EXPECT_DOUBLE_EQ(sheet.accountsPayable, 30000 + 1180);
    // 2,700 collected, 180 held in the bags, 1,000 paid over.
    EXPECT_DOUBLE_EQ(sheet.vatPayable, 2700 - 180 - 1000);
    EXPECT_NEAR(sheet.ownersEquity, sheet.totalAssets - sheet.totalLiabilities, 1e-9);
    // The business began with the owner's 350,000: equity is that and the profit since.
    const PnlReport allTime = pnlFromSources(s, reportRangeListsOf(s, cases[5].range), now);
    EXPECT_NEAR(sheet.ownersEquity, 350000 + allTime.netProfit, 1e-6);

    const SalesReport month = salesFromSources(s, cases[4].range, now);
    EXPECT_EQ(month.byPaymentMethod.keys(), (QStringList { "Cash", "M-Pesa", "Unpaid" }));
    EXPECT_DOUBLE_EQ(month.byPaymentMethod.value("Unpaid"), 2000);
    EXPECT_TRUE(month.byCustomer.contains(QStringLiteral("Walk-in Customer")));

    const ArAgingReport ar = arAgingFromSources(s, now);
    EXPECT_DOUBLE_EQ(ar.totalOutstanding, 2000);
    ASSERT_EQ(ar.bucket0To30.items.size(), 1);
    EXPECT_EQ(ar.bucket0To30.items[0].value("_ageDays").toInt(), 16);
    const ApAgingReport ap = apAgingFromSources(s, now);
    EXPECT_DOUBLE_EQ(ap.totalOutstanding, 31180);
    for (const QVariantMap& entry : ap.bucket0To30.items)
        EXPECT_GE(entry.value("_ageDays").toInt(), 0);
    EXPECT_DOUBLE_EQ(inventoryFromSources(s).totalValue, sheet.inventoryValue);
}

// A line written before unit costs were kept takes its item's cost now; an item without a cost
// counts 0.
TEST_F(HandWorkedBooks, LinesWithoutAUnitCostTakeTheItemsCost)
{
    const QDateTime at = localAt(2026, 12, 10, 9);
    b.sale(at, { { "rice", 2, 2000, std::nullopt }, { "charcoal", 1, 500, std::nullopt } }, 0, 0, 4500, "cash");
    const ReportSources s = b.read();
    const ReportRangeLists lists = reportRangeListsOf(s, between(localAt(2026, 12, 10, 0), localAt(2026, 12, 10, 0)));
    EXPECT_DOUBLE_EQ(pnlFromSources(s, lists, at).costOfGoodsSold, 2 * 1500);
}

// The tie, over a generated file: between two dates the change in equity is the period's net
// profit plus the owner's money put in, and the cash-flow statement closes on the accounts.
TEST(BooksTie, EquityMovesByProfitAndOwnersMoney)
{
    Books b;
    std::mt19937 random(71);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const QDateTime start = localAt(2026, 6, 1, 8);
    b.account("cash", 100000, start);
    const char* const items[] = { "a", "b", "c" };
    const double costs[] = { 400, 1200, 0 };
    const double prices[] = { 700, 2000, 300 };
    for (int i = 0; i < 3; ++i)
        b.item(items[i], 0, prices[i], costs[i]);
    double stock[] = { 0, 0, 0 };
    double owners = 0; // put in after the first day, by day
    QList<QString> owing;
    struct Snapshot {
        QDateTime endOfDay;
        double equity;
        double cash;
        double ownersSoFar;
    };
    QList<Snapshot> snapshots;
    for (int dayIndex = 0; dayIndex < 40; ++dayIndex) {
        const QDateTime day = start.addDays(dayIndex);
        if (dayIndex == 12) {
            b.account("mpesa", 20000, day);
            owners += 20000;
        }
        const char* account = dayIndex >= 12 && pick(2) ? "mpesa" : "cash";
        for (int k = 0; k < 6; ++k) {
            const QDateTime at = day.addSecs(600 * k);
            switch (pick(7)) {
            case 0: { // purchase
                const int i = pick(3);
                const double qty = 5 + pick(10);
                b.purchase(at, QString::fromUtf8(items[i]), qty, costs[i], pick(2) ? account : nullptr);
                stock[i] += qty;
                break;
            }
            case 1:
            case 2: { // sale, with or without VAT, paid, part paid or on credit
                const int i = pick(3);
                const double qty = std::min(stock[i], double(1 + pick(4)));
                if (qty < 1)
                    break;
                stock[i] -= qty;
                const double subtotal = qty * prices[i];
                const double discount = pick(3) == 0 ? 100 : 0;
                const double vat = pick(2) ? Money::round((subtotal - discount) * 0.18) : 0;
                const double total = subtotal - discount + vat;
                const double paid = pick(3) == 0 ? 0 : pick(2) ? total : Money::round(total / 2);
                const QString id = b.sale(at, { { QString::fromUtf8(items[i]), qty, prices[i], costs[i] } }, discount,
                    vat, paid, paid > 0 ? account : nullptr);
                if (paid < total)
                    owing << id + QStringLiteral("|") + QString::number(total - paid, 'f', 2);
                else if (pick(6) == 0 && qty >= 2) {
                    // Half the goods back the same day, refunded.
                    b.giveBack(id, QString::fromUtf8(items[i]), qty / 2, total / 2, total / 2, at, account);
                    stock[i] += qty / 2;
                }
                break;
            }
            case 3: // expense, paid or on credit, with VAT or without
                b.expense(at, pick(2) ? "Rent" : "Supplies", 100.0 * (1 + pick(30)),
                    pick(2) ? "incl. VAT" : "", pick(3) ? account : nullptr);
                break;
            case 4: // VAT paid over
                b.expense(at, "Taxes", 100.0 * (1 + pick(5)), "VAT", "cash");
                break;
            case 5: // a collection
                if (!owing.isEmpty()) {
                    const QStringList parts = owing.takeFirst().split(QLatin1Char('|'));
                    b.collect(parts[0], parts[1].toDouble(), at, account);
                }
                break;
            case 6: // capital in, or a transfer
                if (pick(2)) {
                    b.move("deposit", 5000, {}, QStringLiteral("cash"), at, QStringLiteral("Capital"), "financing");
                    owners += 5000;
                } else if (dayIndex >= 12) {
                    b.move("transfer", 1000, QStringLiteral("cash"), QStringLiteral("mpesa"), at,
                        QStringLiteral("Move"));
                }
                break;
            }
        }
        if (dayIndex % 8 == 7) {
            const ReportSources s = b.read();
            const BalanceSheet sheet = balanceSheetFromSources(s);
            snapshots.append({ QDateTime(day.date(), QTime(23, 59, 59)), sheet.ownersEquity, sheet.cashAndEquivalents,
                owners });
        }
    }
    const ReportSources s = b.read();
    const QDateTime now = start.addDays(60);
    ASSERT_GE(snapshots.size(), 4);
    for (qsizetype i = 0; i + 1 < snapshots.size(); ++i) {
        for (qsizetype j = i + 1; j < snapshots.size(); ++j) {
            SCOPED_TRACE(::testing::PrintToString(std::make_pair(i, j)));
            const ReportDateRange range = between(snapshots[i].endOfDay.addSecs(1).date().startOfDay(),
                snapshots[j].endOfDay.date().startOfDay());
            const ReportRangeLists lists = reportRangeListsOf(s, range);
            const PnlReport pnl = pnlFromSources(s, lists, now);
            EXPECT_NEAR(snapshots[j].equity - snapshots[i].equity,
                pnl.netProfit + snapshots[j].ownersSoFar - snapshots[i].ownersSoFar, 1e-6);
            const CashFlowReport flow = cashFlowFromSources(s, lists, range);
            EXPECT_NEAR(flow.openingBalance, snapshots[i].cash, 1e-6);
            EXPECT_NEAR(flow.closingBalance, snapshots[j].cash, 1e-6);
        }
    }
}

} // namespace
} // namespace kivora

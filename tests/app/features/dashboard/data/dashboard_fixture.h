/*
 * Seeds a shop's sales, stock items, expenses and customers into the test database, then builds
 * the dashboard's sources from them by two routes so their results can be compared. One route
 * reads the database directly; the other loads records, converts sales and items to maps and
 * passes the lists on. A test writes its rows first, reads them through either route with the same
 * scope, and turns each result into figures with the same inputs. The comparison helpers then
 * either report each differing field or give a plain yes or no.
 */
#pragma once

#include "sync_fixture.h"

#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/expense_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "features/customer/domain/customer_mapper.h"
#include "features/dashboard/data/dashboard_sources.h"
#include "features/finance/data/expense_mapper.h"
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/product_map.h"
#include "features/invoice/data/local_invoice_repository.h"
#include "ledger/documents/sale_map.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace kivora::testing {

// The figures of two computations, field by field.
inline void expectSameFigures(const DashboardFigures& a, const DashboardFigures& b)
{
    EXPECT_EQ(a.ownRecordsOnly, b.ownRecordsOnly);
    EXPECT_EQ(a.clientCount, b.clientCount);
    // Doubles go through one table so that a mismatch prints the field's name. EXPECT_DOUBLE_EQ
    // allows a difference of a few units in the last place, so sums added up in a different order
    // can still match. A new floating-point figure needs its own row here, or a difference in it
    // goes unnoticed.
    for (const auto& [name, x, y] : std::vector<std::tuple<const char*, double, double>> {
             { "totalExpenses", a.totalExpenses, b.totalExpenses },
             { "monthExpenses", a.monthExpenses, b.monthExpenses },
             { "amountCollected", a.amountCollected, b.amountCollected },
             { "totalRevenue", a.totalRevenue, b.totalRevenue },
             { "costOfGoodsSold", a.costOfGoodsSold, b.costOfGoodsSold },
             { "totalBalance", a.totalBalance, b.totalBalance },
             { "netProfit", a.netProfit, b.netProfit },
             { "todayRevenue", a.todayRevenue, b.todayRevenue },
             { "weekRevenue", a.weekRevenue, b.weekRevenue },
             { "monthRevenue", a.monthRevenue, b.monthRevenue },
             { "yearRevenue", a.yearRevenue, b.yearRevenue },
             { "yesterdayRevenue", a.yesterdayRevenue, b.yesterdayRevenue },
             { "previousWeekRevenue", a.previousWeekRevenue, b.previousWeekRevenue },
             { "lastMonthRevenue", a.lastMonthRevenue, b.lastMonthRevenue },
             { "periodRevenue", a.periodRevenue, b.periodRevenue },
             { "periodChangePercent", a.periodChangePercent, b.periodChangePercent },
             { "weekChangePercent", a.weekChangePercent, b.weekChangePercent },
             { "outstandingReceivables", a.outstandingReceivables, b.outstandingReceivables } })
        EXPECT_DOUBLE_EQ(x, y) << name;
    EXPECT_EQ(a.lowStockItems, b.lowStockItems);
    EXPECT_EQ(a.dailySales, b.dailySales);
    EXPECT_EQ(a.categorySales, b.categorySales);
    EXPECT_EQ(a.insights, b.insights);
    EXPECT_EQ(a.scopedSaleCount, b.scopedSaleCount);
    EXPECT_EQ(a.topProducts, b.topProducts);
    EXPECT_EQ(a.topCustomers, b.topCustomers);
    // The fatal check leaves this function when the lengths differ, which keeps the loop below
    // from indexing past the end of the shorter list. It ends only this function, not the calling
    // test.
    ASSERT_EQ(a.recentActivity.size(), b.recentActivity.size());
    for (size_t i = 0; i < a.recentActivity.size(); ++i) {
        const DashActivityRow& x = a.recentActivity[i];
        const DashActivityRow& y = b.recentActivity[i];
        // Rows are compared by position, so the same activities in another order count as a
        // mismatch. The index is printed to show which row differs.
        EXPECT_EQ(x.kind, y.kind) << i;
        EXPECT_EQ(x.title, y.title) << i;
        EXPECT_EQ(x.subtitle, y.subtitle) << i;
        EXPECT_EQ(x.amount, y.amount) << i;
        EXPECT_EQ(x.date, y.date) << i;
    }
}

// The same comparison, quietly: for waiting until a delivery has caught up.
inline bool sameFigures(const DashboardFigures& a, const DashboardFigures& b)
{
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // While the reporter is in scope, failures raised on this thread land in the array instead
        // of failing the running test. Checks made on another thread would not be caught.
        expectSameFigures(a, b);
    }
    // Passing checks add nothing to the array, so an empty one means that every compared field
    // matched.
    return failures.size() == 0;
}

// A shop's rows written as the app writes them.
class DashboardDataTest : public SyncTest {
protected:
    // One sold line of a sale. The total is stored as given, not worked out from quantity and unit
    // price, so a caller must keep the three consistent.
    struct Line {
        const char* productId;
        const char* name;
        double quantity;
        double unitPrice;
        double total;
    };

    void putSale(const QString& id, const QString& date, const QString& status, double total,
        std::vector<Line> lines = {}, QString createdBy = QStringLiteral("u1"),
        double amountPaid = 0, double returned = 0, QString type = QStringLiteral("invoice"),
        QString customer = QStringLiteral("Asha"), qint64 createdAtMs = 0)
    {
        Invoice::Fields f;
        f.id = id;
        // Every sale carries this same customer id; the customer argument changes only the name.
        // No customer row is written here, so a test that needs one calls putCustomer with "c1".
        f.customerId = QStringLiteral("c1");
        f.customerName = customer;
        f.invoiceNumber = QStringLiteral("INV-") + id;
        f.date = date;
        f.dueDate = date;
        f.status = status;
        f.type = type;
        // The total and the subtotal get the same value, and neither is summed from the lines. A
        // sale of 500 with no lines is therefore stored as 500.
        f.total = total;
        f.subtotal = total;
        f.amountPaid = amountPaid;
        f.returnedAmount = returned;
        // Derived from the amount, so the flag and the figure cannot disagree: 0 gives false, 50
        // gives true.
        f.hasReturn = returned > 0;
        f.createdBy = createdBy;
        for (const Line& l : lines) {
            InvoiceItem::Fields item;
            item.id = QString::fromLatin1(l.productId);
            item.name = QString::fromUtf8(l.name);
            item.quantity = l.quantity;
            item.unitPrice = l.unitPrice;
            item.total = l.total;
            f.items.append(InvoiceItem(item));
        }
        const Invoice invoice(std::move(f));
        // Zero means no explicit time. Such sales are spaced a minute apart going backwards: with
        // a still clock the first gets now minus 60,000 ms and the third now minus 180,000 ms, so
        // the first one written is the newest. The counter moves only on this branch, so sales
        // with an explicit time take no slot.
        const qint64 created = createdAtMs != 0 ? createdAtMs : time.millis() - (++salesWritten_) * 60'000;
        const qint64 now = time.millis();
        AppDatabase* database = &db();
        tx([database, invoice, created, now](Connection& c) {
            const LocalInvoiceRepository repo(*database, QString::fromLatin1(kShop));
            // Looked up on the same connection just before the write, so the flag passed to upsert
            // tells whether this id already has a row. Calling putSale again with the same id goes
            // through this path.
            const bool stored = repo.getRawById(c, invoice.id()).has_value();
            repo.upsert(c, invoice, created, 1, QStringLiteral("synced"), now, now, stored);
        });
    }

    void putItem(const QString& id, const QString& name, double stock, double reorder, double cost,
        const QString& category = {}, const QString& productType = QStringLiteral("stock"))
    {
        // An existing row with the same key is replaced whole, not merged. Columns left out, such
        // as the is_active that readMaps filters on, take their schema defaults. The product type
        // is pasted into the JSON text unescaped, so it must not contain quotes or backslashes.
        exec(QStringLiteral("INSERT OR REPLACE INTO inventory_items (id, business_id, name, category, "
                            "quantity, low_stock_threshold, cost_price, metadata, created_at, "
                            "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 1)"),
            { id, QString::fromLatin1(kShop), name, category, stock, reorder, cost,
                QStringLiteral("{\"productType\":\"%1\"}").arg(productType) });
    }

    void putExpense(const QString& id, const QString& date, double amount,
        const QString& status = QStringLiteral("approved"), const QString& category = QStringLiteral("Rent"))
    {
        // The running counter serves as created_at, giving 1, 2, 3 and so on. Later expenses are
        // thus newer, the reverse of putSale's default order, and rewriting an id moves it to the
        // newest place.
        exec(QStringLiteral("INSERT OR REPLACE INTO expenses (id, business_id, category, amount, date, "
                            "status, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
            { id, QString::fromLatin1(kShop), category, amount, date, status, ++expensesWritten_ });
    }

    void putCustomer(const QString& id, const QString& createdBy, const QString& assigned = {})
    {
        // The name is built from the id, so "c1" becomes "Customer c1". Ordering by name therefore
        // follows the ids as text, where "c10" comes before "c2".
        exec(QStringLiteral("INSERT OR REPLACE INTO customers (id, business_id, name, phone, "
                            "created_by, assigned_to_user_id, created_at, updated_at) "
                            "VALUES (?, ?, ?, '0712', ?, ?, 1, 1)"),
            { id, QString::fromLatin1(kShop), QStringLiteral("Customer ") + id, createdBy, assigned });
    }

    DashboardSources readRows(const DashboardReadScope& scope)
    {
        return run([scope](Connection& c) { return readDashboardSources(c, scope); });
    }

    // The lists as the other screens hold them: invoice records made into sale maps, stock
    // items into product maps, expense and customer records.
    DashboardSources readMaps(const DashboardReadScope& scope)
    {
        AppDatabase* database = &db();
        return run([database, scope](Connection& c) {
            const InvoiceDao& invoices = database->invoiceDao();
            // The queries here narrow by business alone. The whole scope is handed on with the
            // lists at the end, so any further narrowing is left to that call.
            const auto rows = c.select(invoices.invoicesTable(),
                QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY created_at DESC"),
                { scope.businessId });
            QList<OrderedMap> saleMaps;
            for (const Invoice& invoice : LocalInvoiceRepository::hydrate(c, invoices, rows))
                saleMaps.append(SaleMap::fromInvoice(invoice));
            QList<QVariantMap> itemMaps;
            // Unlike the other three lists, this one also drops inactive rows.
            for (const auto& row : c.select(database->inventoryDao().inventoryTable(),
                     QStringLiteral("WHERE business_id = ? AND is_deleted = 0 AND is_active = 1 "
                                    "ORDER BY name ASC"),
                     { scope.businessId }))
                itemMaps.append(ProductMap::fromItem(InventoryMapper::fromRow(row)));
            std::vector<Expense> expenses;
            for (const auto& row : c.select(database->expenseDao().expensesTable(),
                     QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY created_at DESC"),
                     { scope.businessId }))
                expenses.push_back(ExpenseMapper::fromRow(row));
            std::vector<Customer> customers;
            for (const auto& row : c.select(database->customerDao().customersTable(),
                     QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY name ASC"),
                     { scope.businessId }))
                customers.push_back(CustomerMapper::fromRow(row));
            return dashboardSourcesFromLists(saleMaps, itemMaps, expenses, customers, scope);
        });
    }

    static DashboardFigures figuresOf(const DashboardSources& s, const DashboardInputs& in)
    {
        // Two results are comparable only when both were computed with equal inputs.
        return computeDashboard(s, in);
    }

    // Both counters start at zero for each test, because GoogleTest builds a new fixture object
    // every time.
    int salesWritten_ = 0;
    int expensesWritten_ = 0;
};

} // namespace kivora::testing

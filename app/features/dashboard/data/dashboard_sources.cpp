#include "features/dashboard/data/dashboard_sources.h"

#include "core/database/connection.h"
#include "core/database/tables/inventory_table.h"
#include "core/platform/cloud_timestamp.h"
#include "core/utils/money.h"
#include "features/customer/domain/models/customer.h"
#include "features/finance/domain/models/expense.h"
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/product_map.h"
#include "features/sales/domain/sale_map_readers.h"

#include <QDateTime>
#include <QHash>

namespace kivora {

namespace {

// The creation time as the sale map carries it: local time, to the millisecond.
std::optional<QDateTime> createdAtOf(qint64 ms)
{
    return CloudTime::parseIsoText(QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs));
}

struct SaleRow {
    QString id;
    QString status;
    QString type;
    QString date;
    double total = 0;
    double amountPaid = 0;
    double returnedAmount = 0;
    QString customerName;
    QString createdBy;
    QString invoiceNumber;
    qint64 createdAt = 0;
};

// What DashSale::fromMap reads of the sale map of this row.
DashSale saleOf(const SaleRow& r)
{
    DashSale s;
    const QString type = r.type.toLower();
    QString status = r.status.trimmed();
    if (status.isEmpty())
        status = QStringLiteral("Pending");
    status = status.toLower();
    s.confirmed = type != QLatin1String("quotation") && status != QLatin1String("draft")
        && status != QLatin1String("cancelled");
    s.paidOrCompleted = status == QLatin1String("paid") || status == QLatin1String("completed");
    s.revenue = s.confirmed && (s.paidOrCompleted || status == QLatin1String("partial"));
    s.createdAt = createdAtOf(r.createdAt);
    s.at = CloudTime::parseIsoText(r.date);
    if (!s.at)
        s.at = s.createdAt;
    if (s.at)
        s.day = s.at->date();
    const double total = Money::finiteOr(r.total);
    const double returned = Money::finiteOr(r.returnedAmount);
    s.net = returned > 0 ? std::max(0.0, total - returned) : total;
    s.paid = Money::finiteOr(r.amountPaid);
    s.customerName = r.customerName.trimmed();
    s.createdBy = r.createdBy;
    s.id = r.id;
    s.invoiceNumber = r.invoiceNumber;
    return s;
}

DashLine lineOf(const QString& id, const QString& productId, const QString& name, double quantity,
    double unitPrice, double total)
{
    DashLine l;
    l.productId = productId.isEmpty() ? id : productId;
    l.quantity = Money::finiteOr(quantity);
    l.total = Money::finiteOr(total);
    l.value = l.total;
    if (!(l.value > 0))
        l.value = Money::finiteOr(unitPrice) * l.quantity;
    l.name = name.trimmed();
    return l;
}

std::vector<DashSale> readSales(Connection& c, const DashboardReadScope& scope)
{
    QString sql = QStringLiteral(
        "SELECT id, status, doc_type, date, total, amount_paid, returned_amount, customer_name, "
        "created_by, invoice_number, created_at FROM invoices "
        "WHERE business_id = ? AND is_deleted = 0");
    SqlValues binds { scope.businessId };
    if (scope.ownSales) {
        sql += QStringLiteral(" AND created_by = ?");
        binds.push_back(scope.uid);
    }
    sql += QStringLiteral(" ORDER BY created_at DESC");
    std::vector<DashSale> sales;
    QHash<QString, size_t> rowOfId;
    c.query(sql, binds, [&](const Row& row) {
        const Statement& st = row.statement();
        SaleRow r;
        r.id = st.text(0);
        r.status = st.text(1);
        r.type = st.text(2);
        r.date = st.text(3);
        r.total = st.real(4);
        r.amountPaid = st.real(5);
        r.returnedAmount = st.real(6);
        r.customerName = st.text(7);
        r.createdBy = st.text(8);
        r.invoiceNumber = st.text(9);
        r.createdAt = st.integer(10);
        rowOfId.insert(r.id, sales.size());
        sales.push_back(saleOf(r));
    });
    if (sales.empty())
        return sales;
    // Every line of the business's live sales in storage order, as the sale list reads them.
    c.query(QStringLiteral("SELECT invoice_id, id, product_id, name, quantity, unit_price, total "
                           "FROM invoice_items WHERE invoice_id IN (SELECT id FROM invoices "
                           "WHERE business_id = ? AND is_deleted = 0) ORDER BY rowid"),
        { scope.businessId }, [&](const Row& row) {
            const Statement& st = row.statement();
            const auto it = rowOfId.constFind(st.text(0));
            if (it == rowOfId.constEnd())
                return;
            sales[*it].lines.push_back(
                lineOf(st.text(1), st.text(2), st.text(3), st.real(4), st.real(5), st.real(6)));
        });
    return sales;
}

std::vector<DashItem> readItems(Connection& c, const QString& businessId)
{
    // Few enough to go the way the stock list goes, so the low-stock cards get the same maps.
    const InventoryTableTable table(nullptr);
    std::vector<DashItem> items;
    for (const InventoryTableData& row : c.select(table,
             QStringLiteral("WHERE business_id = ? AND is_deleted = 0 AND is_active = 1 "
                            "ORDER BY name ASC"),
             { businessId }))
        items.push_back(DashItem::fromMap(ProductMap::fromItem(InventoryMapper::fromRow(row))));
    return items;
}

// The amount as the expense record holds it: a text with two decimals.
double expenseAmount(double stored)
{
    return parseNumericAmount(Money::fixed(Money::finiteOr(stored), 2));
}

std::vector<DashExpense> readExpenses(Connection& c, const QString& businessId)
{
    std::vector<DashExpense> expenses;
    c.query(QStringLiteral("SELECT amount, date, status, category FROM expenses "
                           "WHERE business_id = ? AND is_deleted = 0 ORDER BY created_at DESC"),
        { businessId }, [&](const Row& row) {
            const Statement& st = row.statement();
            expenses.push_back({ expenseAmount(st.real(0)), st.text(1), st.text(2), st.text(3) });
        });
    return expenses;
}

int countCustomers(Connection& c, const DashboardReadScope& scope)
{
    if (!scope.visibleCustomersOnly) {
        return int(c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers "
                                           "WHERE business_id = ? AND is_deleted = 0"),
                        { scope.businessId })
                .toInt());
    }
    if (scope.uid.isEmpty())
        return 0;
    return int(c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE business_id = ? "
                                       "AND is_deleted = 0 AND (created_by = ? OR "
                                       "assigned_to_user_id = ?)"),
                    { scope.businessId, scope.uid, scope.uid })
            .toInt());
}

} // namespace

DashboardSources readDashboardSources(Connection& c, const DashboardReadScope& scope)
{
    DashboardSources s;
    if (scope.businessId.isEmpty())
        return s;
    s.sales = readSales(c, scope);
    s.items = readItems(c, scope.businessId);
    s.expenses = readExpenses(c, scope.businessId);
    s.visibleCustomers = countCustomers(c, scope);
    return s;
}

DashboardSources dashboardSourcesFromLists(const QList<OrderedMap>& saleMaps,
    const QList<QVariantMap>& itemMaps, const std::vector<Expense>& expenses,
    const std::vector<Customer>& customers, const DashboardReadScope& scope)
{
    DashboardSources s;
    for (const OrderedMap& map : saleMaps) {
        const QVariantMap sale = map.toVariantMap();
        if (scope.ownSales && sale.value(QStringLiteral("createdBy")).toString() != scope.uid)
            continue;
        s.sales.push_back(DashSale::fromMap(sale));
    }
    for (const QVariantMap& item : itemMaps)
        s.items.push_back(DashItem::fromMap(item));
    for (const Expense& e : expenses)
        s.expenses.push_back(
            { parseNumericAmount(e.amount()), e.date(), e.status(), e.category() });
    for (const Customer& customer : customers)
        if (!scope.visibleCustomersOnly || customer.isVisibleTo(scope.uid))
            ++s.visibleCustomers;
    return s;
}

} // namespace kivora

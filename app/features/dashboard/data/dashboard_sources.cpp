#include "features/dashboard/data/dashboard_sources.h"

#include "core/database/connection.h"
#include "core/database/database_errors.h"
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

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kivora {

namespace {

// The creation time as the sale map carries it, to the millisecond. Held in UTC: the same
// instant as the map's local text, without a time-zone lookup for each of many thousand rows.
std::optional<QDateTime> createdAtOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// A read over years of sales: stepped over SQLite's own bytes, so that a name met on thousands
// of rows is one shared text instead of a copy each.
class RawQuery {
public:
    RawQuery(Connection& c, const char* sql)
        : db_(c.handle())
    {
        const int rc = sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
    }
    ~RawQuery() { sqlite3_finalize(st_); }
    RawQuery(const RawQuery&) = delete;
    RawQuery& operator=(const RawQuery&) = delete;

    void bind(int position, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(st_, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    bool next()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(rc);
        return false;
    }
    std::string_view bytes(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
        return data ? std::string_view(data, size_t(sqlite3_column_bytes(st_, column))) : std::string_view();
    }
    QString text(int column) const
    {
        const std::string_view b = bytes(column);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }
    double real(int column) const { return sqlite3_column_double(st_, column); }
    qint64 integer(int column) const { return sqlite3_column_int64(st_, column); }

private:
    [[noreturn]] void fail(int rc) const
    {
        throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(db_)), rc);
    }

    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

struct BytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
};

// One text per distinct value of a column.
class Interned {
public:
    const QString& operator()(std::string_view bytes)
    {
        auto it = texts_.find(bytes);
        if (it == texts_.end())
            it = texts_.emplace(std::string(bytes), QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))).first;
        return it->second;
    }

private:
    std::unordered_map<std::string, QString, BytesHash, std::equal_to<>> texts_;
};

// A short ASCII text into a kept buffer, which then needs no allocation of its own.
const QString& intoBuffer(QString& buffer, std::string_view bytes)
{
    for (const char ch : bytes) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            buffer = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
            return buffer;
        }
    }
    buffer.resize(qsizetype(bytes.size()));
    QChar* out = buffer.data();
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = QLatin1Char(bytes[i]);
    return buffer;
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

// How a sale counts, by its stored status and type.
struct SaleClass {
    bool confirmed = false;
    bool paidOrCompleted = false;
    bool revenue = false;
};

SaleClass classOf(const QString& statusText, const QString& typeText)
{
    SaleClass k;
    const QString type = typeText.toLower();
    QString status = statusText.trimmed();
    if (status.isEmpty())
        status = QStringLiteral("Pending");
    status = status.toLower();
    k.confirmed = type != QLatin1String("quotation") && status != QLatin1String("draft")
        && status != QLatin1String("cancelled");
    k.paidOrCompleted = status == QLatin1String("paid") || status == QLatin1String("completed");
    k.revenue = k.confirmed && (k.paidOrCompleted || status == QLatin1String("partial"));
    return k;
}

// What DashSale::fromMap reads of the sale map of this row.
DashSale saleOf(const SaleRow& r, const SaleClass& k)
{
    DashSale s;
    s.confirmed = k.confirmed;
    s.paidOrCompleted = k.paidOrCompleted;
    s.revenue = k.revenue;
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

DashLine lineOf(const QString& productId, const QString& name, double quantity, double unitPrice, double total)
{
    DashLine l;
    l.productId = productId;
    l.quantity = Money::finiteOr(quantity);
    l.total = Money::finiteOr(total);
    l.value = l.total;
    if (!(l.value > 0))
        l.value = Money::finiteOr(unitPrice) * l.quantity;
    l.name = name.trimmed();
    return l;
}

// Newest created first; equal times keep storage order.
template <class T> std::vector<T> newestFirst(std::vector<T>&& rows, const std::vector<qint64>& createdAt)
{
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&createdAt](size_t a, size_t b) { return createdAt[a] > createdAt[b]; });
    std::vector<T> sorted;
    sorted.reserve(rows.size());
    for (const size_t i : order)
        sorted.push_back(std::move(rows[i]));
    return sorted;
}

std::vector<DashSale> readSales(Connection& c, const DashboardReadScope& scope)
{
    // Every live sale of the business is read: one pass over the table in storage order is
    // many times faster than going through an index row by row, and the sort is done here.
    RawQuery sales_(c,
        scope.ownSales
            ? "SELECT id, status, doc_type, date, total, amount_paid, returned_amount, customer_name, "
              "created_by, invoice_number, created_at FROM invoices NOT INDEXED "
              "WHERE business_id = ?1 AND is_deleted = 0 AND created_by = ?2"
            : "SELECT id, status, doc_type, date, total, amount_paid, returned_amount, customer_name, "
              "created_by, invoice_number, created_at FROM invoices NOT INDEXED "
              "WHERE business_id = ?1 AND is_deleted = 0");
    sales_.bind(1, scope.businessId);
    if (scope.ownSales)
        sales_.bind(2, scope.uid);
    std::vector<DashSale> sales;
    std::vector<qint64> createdAt;
    std::unordered_map<std::string, size_t, BytesHash, std::equal_to<>> rowOfId;
    rowOfId.reserve(4096);
    Interned statuses, types, customers, creators;
    std::unordered_map<std::string, SaleClass, BytesHash, std::equal_to<>> classes;
    QString date;
    while (sales_.next()) {
        SaleRow r;
        const std::string_view id = sales_.bytes(0);
        r.id = QString::fromUtf8(id.data(), qsizetype(id.size()));
        r.date = intoBuffer(date, sales_.bytes(3));
        r.total = sales_.real(4);
        r.amountPaid = sales_.real(5);
        r.returnedAmount = sales_.real(6);
        r.customerName = customers(sales_.bytes(7));
        r.createdBy = creators(sales_.bytes(8));
        r.invoiceNumber = sales_.text(9);
        r.createdAt = sales_.integer(10);
        std::string kind(sales_.bytes(1));
        kind += '\0';
        kind += sales_.bytes(2);
        auto k = classes.find(kind);
        if (k == classes.end())
            k = classes.emplace(kind, classOf(statuses(sales_.bytes(1)), types(sales_.bytes(2)))).first;
        rowOfId.emplace(std::string(id), sales.size());
        createdAt.push_back(r.createdAt);
        sales.push_back(saleOf(r, k->second));
    }
    if (sales.empty())
        return sales;
    // Every line in storage order, as the sale list reads them; lines of other businesses'
    // and of deleted sales find no sale and are passed over. A plain pass over the table
    // beats looking each sale's lines up.
    RawQuery lines(c, "SELECT invoice_id, id, product_id, name, quantity, unit_price, total "
                      "FROM invoice_items ORDER BY rowid");
    Interned products, names;
    // A sale's lines are stored one after the other: the sale of the line before is tried first.
    std::string lastInvoice;
    std::optional<size_t> lastSale;
    while (lines.next()) {
        const std::string_view invoice = lines.bytes(0);
        if (invoice != lastInvoice) {
            lastInvoice.assign(invoice);
            const auto it = rowOfId.find(invoice);
            lastSale = it == rowOfId.end() ? std::nullopt : std::optional<size_t>(it->second);
        }
        if (!lastSale)
            continue;
        // A line without a product stands for itself.
        const std::string_view product = lines.bytes(2);
        const QString& productId = products(product.empty() ? lines.bytes(1) : product);
        sales[*lastSale].lines.push_back(
            lineOf(productId, names(lines.bytes(3)), lines.real(4), lines.real(5), lines.real(6)));
    }
    return newestFirst(std::move(sales), createdAt);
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
    std::vector<qint64> createdAt;
    c.query(QStringLiteral("SELECT amount, date, status, category, created_at FROM expenses NOT INDEXED "
                           "WHERE business_id = ? AND is_deleted = 0"),
        { businessId }, [&](const Row& row) {
            const Statement& st = row.statement();
            expenses.push_back({ expenseAmount(st.real(0)), st.text(1), st.text(2), st.text(3) });
            createdAt.push_back(st.integer(4));
        });
    return newestFirst(std::move(expenses), createdAt);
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

#include "features/dashboard/data/dashboard_sources.h"

#include "core/database/connection.h"
#include "core/database/database_errors.h"
#include "core/database/raw_rows.h"
#include "core/database/tables/inventory_table.h"
#include "core/database/temp_triggers.h"
#include "core/platform/cloud_timestamp.h"
#include "core/utils/money.h"
#include "features/customer/domain/models/customer.h"
#include "features/finance/domain/models/expense.h"
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/product_map.h"
#include "ledger/documents/sale_map_readers.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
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
    double tax = 0;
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
    // Accrual basis: every confirmed sale is revenue, paid or not.
    k.revenue = k.confirmed;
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
    s.settle(total, Money::finiteOr(r.tax));
    s.customerName = r.customerName.trimmed();
    s.createdBy = r.createdBy;
    s.id = r.id;
    s.invoiceNumber = r.invoiceNumber;
    return s;
}

DashLine lineOf(const QString& productId, const QString& name, double quantity, double unitPrice, double total,
    std::optional<double> unitCost)
{
    DashLine l;
    l.productId = productId;
    if (unitCost && std::isfinite(*unitCost))
        l.unitCost = unitCost;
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

// Where a sale stands in the list: newest created first, then in storage order.
struct SalePlace {
    qint64 createdAt = 0;
    qint64 rowid = 0;
    bool operator<(const SalePlace& other) const
    {
        return createdAt != other.createdAt ? createdAt > other.createdAt : rowid < other.rowid;
    }
};

// The connection's log of the sales that writes touched (a sale's row or one of its lines)
// and a count of writes to the expenses, kept by temporary triggers, which see every write
// on the connection, pulled rows and deletes without WHERE included. The log keeps its
// newest entries only; a reader that fell behind them reads everything again.
namespace changelog {

constexpr const char* kTriggers[] = {
    "CREATE TEMP TRIGGER dashboard_log_invoice_insert AFTER INSERT ON main.invoices BEGIN "
    "INSERT INTO dashboard_sale_changes (invoice_id) VALUES (new.id); END",
    "CREATE TEMP TRIGGER dashboard_log_invoice_update AFTER UPDATE ON main.invoices BEGIN "
    "INSERT INTO dashboard_sale_changes (invoice_id) VALUES (old.id), (new.id); END",
    "CREATE TEMP TRIGGER dashboard_log_invoice_delete AFTER DELETE ON main.invoices BEGIN "
    "INSERT INTO dashboard_sale_changes (invoice_id) VALUES (old.id); END",
    "CREATE TEMP TRIGGER dashboard_log_line_insert AFTER INSERT ON main.invoice_items BEGIN "
    "INSERT INTO dashboard_sale_changes (invoice_id) VALUES (new.invoice_id); END",
    "CREATE TEMP TRIGGER dashboard_log_line_update AFTER UPDATE ON main.invoice_items BEGIN "
    "INSERT INTO dashboard_sale_changes (invoice_id) VALUES (old.invoice_id), (new.invoice_id); END",
    "CREATE TEMP TRIGGER dashboard_log_line_delete AFTER DELETE ON main.invoice_items BEGIN "
    "INSERT INTO dashboard_sale_changes (invoice_id) VALUES (old.invoice_id); END",
    "CREATE TEMP TRIGGER dashboard_log_expense_insert AFTER INSERT ON main.expenses BEGIN "
    "UPDATE dashboard_change_counts SET expenses = expenses + 1; END",
    "CREATE TEMP TRIGGER dashboard_log_expense_update AFTER UPDATE ON main.expenses BEGIN "
    "UPDATE dashboard_change_counts SET expenses = expenses + 1; END",
    "CREATE TEMP TRIGGER dashboard_log_expense_delete AFTER DELETE ON main.expenses BEGIN "
    "UPDATE dashboard_change_counts SET expenses = expenses + 1; END",
    "CREATE TEMP TRIGGER dashboard_log_prune AFTER INSERT ON dashboard_sale_changes "
    "WHEN new.seq % 1024 = 0 BEGIN DELETE FROM dashboard_sale_changes WHERE seq <= new.seq - 4096; END",
};

struct Mark {
    qint64 generation = -1;
    qint64 seq = 0; // the newest sale change read
    qint64 expenses = 0;
    temp_triggers::FileMark file; // rows renumbered by a VACUUM would break ties in another order

    bool follows(const Mark& last) const { return generation == last.generation && file == last.file; }
};

constexpr const char* kSetup[] = {
    "CREATE TEMP TABLE IF NOT EXISTS dashboard_sale_changes (seq INTEGER PRIMARY KEY, invoice_id TEXT NOT NULL)",
    "CREATE TEMP TABLE IF NOT EXISTS dashboard_change_counts (generation INTEGER NOT NULL, expenses INTEGER NOT NULL)",
    ("INSERT INTO temp.dashboard_change_counts (generation, expenses) SELECT 0, 0 "
     "WHERE NOT EXISTS (SELECT 1 FROM temp.dashboard_change_counts)"),
    "UPDATE temp.dashboard_change_counts SET generation = generation + 1",
};

// The log's present mark; its triggers made anew (under a new generation) when any is missing,
// as after a table was rebuilt.
Mark current(Connection& c)
{
    temp_triggers::ensure(c, "dashboard_log_", kSetup, kTriggers);
    Mark m;
    RawRows counts(c, "SELECT generation, expenses, (SELECT max(seq) FROM temp.dashboard_sale_changes) "
                       "FROM temp.dashboard_change_counts");
    if (counts.next()) {
        m.generation = counts.integer(0);
        m.expenses = counts.integer(1);
        m.seq = counts.integer(2);
    }
    m.file = temp_triggers::FileMark::of(c);
    return m;
}

} // namespace changelog

const char* const kSaleColumns = "SELECT rowid, id, status, doc_type, date, total, amount_paid, returned_amount, "
                                 "customer_name, created_by, invoice_number, created_at, tax FROM invoices ";
const char* const kLineColumns = "SELECT invoice_id, id, product_id, name, quantity, unit_price, total, unit_cost "
                                 "FROM invoice_items ";

} // namespace

struct DashboardSourcesReader::State {
    DashboardReadScope scope;
    changelog::Mark mark;
    bool full = true;
    SharedList<std::shared_ptr<const DashSale>> sales;
    std::vector<SalePlace> places; // of `sales`, index by index
    SharedList<DashExpense> expenses;
    // Repeated texts shared between the sales of every read.
    Interned statuses, types, customers, creators, products, names;
    std::unordered_map<std::string, SaleClass, BytesHash, std::equal_to<>> classes;
    QString date;

    void reset()
    {
        mark = {};
        sales = {};
        places.clear();
        expenses = {};
        statuses = {}, types = {}, customers = {}, creators = {}, products = {}, names = {};
        classes.clear();
    }

    // The sale of the row `q` stands on (columns as kSaleColumns), without its lines.
    DashSale saleAt(const RawRows& q, SalePlace& place)
    {
        SaleRow r;
        place.rowid = q.integer(0);
        const std::string_view id = q.bytes(1);
        r.id = QString::fromUtf8(id.data(), qsizetype(id.size()));
        r.date = intoBuffer(date, q.bytes(4));
        r.total = q.real(5);
        r.amountPaid = q.real(6);
        r.returnedAmount = q.real(7);
        r.customerName = customers(q.bytes(8));
        r.createdBy = creators(q.bytes(9));
        r.invoiceNumber = q.text(10);
        r.createdAt = q.integer(11);
        r.tax = q.real(12);
        place.createdAt = r.createdAt;
        std::string kind(q.bytes(2));
        kind += '\0';
        kind += q.bytes(3);
        auto k = classes.find(kind);
        if (k == classes.end())
            k = classes.emplace(kind, classOf(statuses(q.bytes(2)), types(q.bytes(3)))).first;
        return saleOf(r, k->second);
    }

    void addLine(DashSale& sale, const RawRows& q)
    {
        // A line without a product stands for itself.
        const std::string_view product = q.bytes(2);
        const QString& productId = products(product.empty() ? q.bytes(1) : product);
        // A line written before unit costs were kept has none: its item's cost stands in.
        const std::optional<double> unitCost = sqlite3_column_type(q.handle(), 7) == SQLITE_NULL
            ? std::nullopt
            : std::optional<double>(q.real(7));
        sale.lines.push_back(lineOf(productId, names(q.bytes(3)), q.real(4), q.real(5), q.real(6), unitCost));
    }

    std::string scopeFilter() const
    {
        return scope.ownSales ? "business_id = ?1 AND is_deleted = 0 AND created_by = ?2"
                              : "business_id = ?1 AND is_deleted = 0";
    }
    void bindScope(RawRows& q) const
    {
        q.bind(1, scope.businessId);
        if (scope.ownSales)
            q.bind(2, scope.uid);
    }

    void readAllSales(Connection& c)
    {
        // Every live sale of the business is read: one pass over the table in storage order is
        // many times faster than going through an index row by row, and the sort is done here.
        RawRows rows(c, (std::string(kSaleColumns) + "NOT INDEXED WHERE " + scopeFilter()).c_str());
        bindScope(rows);
        std::vector<DashSale> read;
        std::vector<SalePlace> at;
        std::unordered_map<std::string, size_t, BytesHash, std::equal_to<>> rowOfId;
        rowOfId.reserve(4096);
        while (rows.next()) {
            SalePlace place;
            read.push_back(saleAt(rows, place));
            rowOfId.emplace(std::string(rows.bytes(1)), at.size());
            at.push_back(place);
        }
        if (!read.empty()) {
            // Every line in storage order, as the sale list reads them; lines of other
            // businesses' and of deleted sales find no sale and are passed over. A plain pass
            // over the table beats looking each sale's lines up.
            RawRows lines(c, (std::string(kLineColumns) + "ORDER BY rowid").c_str());
            // A sale's lines are stored one after the other: the sale of the line before is
            // tried first.
            std::string lastInvoice;
            std::optional<size_t> lastSale;
            while (lines.next()) {
                const std::string_view invoice = lines.bytes(0);
                if (invoice != lastInvoice) {
                    lastInvoice.assign(invoice);
                    const auto it = rowOfId.find(invoice);
                    lastSale = it == rowOfId.end() ? std::nullopt : std::optional<size_t>(it->second);
                }
                if (lastSale)
                    addLine(read[*lastSale], lines);
            }
        }
        std::vector<size_t> order(read.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&at](size_t a, size_t b) { return at[a] < at[b]; });
        std::vector<std::shared_ptr<const DashSale>> list;
        list.reserve(read.size());
        places.clear();
        places.reserve(read.size());
        for (const size_t i : order) {
            list.push_back(std::make_shared<const DashSale>(std::move(read[i])));
            places.push_back(at[i]);
        }
        sales = SharedList(std::move(list));
    }

    // The sales of `ids` read again; those no longer live in the scope leave the list.
    void readChangedSales(Connection& c, const QSet<QString>& ids)
    {
        RawRows row(c, (std::string(kSaleColumns) + "WHERE id = ?3 AND " + scopeFilter()).c_str());
        RawRows lines(c, (std::string(kLineColumns) + "WHERE invoice_id = ?1 ORDER BY rowid").c_str());
        std::vector<std::pair<SalePlace, std::shared_ptr<const DashSale>>> fresh;
        for (const QString& id : ids) {
            row.reset();
            bindScope(row);
            row.bind(3, id);
            if (!row.next())
                continue;
            SalePlace place;
            DashSale sale = saleAt(row, place);
            lines.reset();
            lines.bind(1, id);
            while (lines.next())
                addLine(sale, lines);
            fresh.emplace_back(place, std::make_shared<const DashSale>(std::move(sale)));
        }
        std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::shared_ptr<const DashSale>> list;
        std::vector<SalePlace> at;
        list.reserve(sales.size() + fresh.size());
        at.reserve(sales.size() + fresh.size());
        auto next = fresh.begin();
        for (size_t i = 0; i < sales.size(); ++i) {
            if (ids.contains(sales[i]->id))
                continue;
            for (; next != fresh.end() && next->first < places[i]; ++next) {
                list.push_back(std::move(next->second));
                at.push_back(next->first);
            }
            list.push_back(sales[i]);
            at.push_back(places[i]);
        }
        for (; next != fresh.end(); ++next) {
            list.push_back(std::move(next->second));
            at.push_back(next->first);
        }
        sales = SharedList(std::move(list));
        places = std::move(at);
    }
};

namespace {

// More changed sales than this are read with everything else.
constexpr qsizetype kMostChangedSales = 2000;

// The sales changed since `from`; none when the log no longer holds them all.
std::optional<QSet<QString>> changedSince(Connection& c, qint64 from)
{
    RawRows oldest(c, "SELECT min(seq), count(DISTINCT invoice_id) FROM temp.dashboard_sale_changes WHERE seq > ?1");
    oldest.bind(1, from);
    oldest.next();
    // Entries after `from` were pruned: the first one left is not the next.
    if (oldest.integer(1) > kMostChangedSales || (oldest.integer(1) > 0 && oldest.integer(0) != from + 1))
        return std::nullopt;
    QSet<QString> ids;
    RawRows changes(c, "SELECT DISTINCT invoice_id FROM temp.dashboard_sale_changes WHERE seq > ?1");
    changes.bind(1, from);
    while (changes.next())
        ids.insert(changes.text(0));
    return ids;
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
    c.query(QStringLiteral("SELECT amount, date, status, category, created_at, note FROM expenses NOT INDEXED "
                           "WHERE business_id = ? AND is_deleted = 0"),
        { businessId }, [&](const Row& row) {
            const Statement& st = row.statement();
            expenses.push_back({ expenseAmount(st.real(0)), st.text(1), st.text(2), st.text(3), st.text(5) });
            createdAt.push_back(st.integer(4));
        });
    return newestFirst(std::move(expenses), createdAt);
}

QList<Debt> readReceivableDebts(Connection& c, const QString& businessId)
{
    QList<Debt> debts;
    c.query(QStringLiteral("SELECT original_amount, paid_amount, status, invoice_ref, is_written_off, created_by "
                           "FROM debts WHERE business_id = ? AND is_deleted = 0 AND type = ?"),
        { businessId, DebtType::receivable }, [&](const Row& row) {
            const Statement& st = row.statement();
            Debt::Fields f;
            f.type = DebtType::receivable;
            f.originalAmount = st.real(0);
            f.paidAmount = st.real(1);
            f.status = st.text(2);
            f.invoiceRef = st.text(3);
            f.isWrittenOff = st.integer(4) != 0;
            f.createdBy = st.text(5);
            debts.append(Debt(std::move(f)));
        });
    return debts;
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

DashboardSourcesReader::DashboardSourcesReader(DashboardReadScope scope)
    : state_(std::make_unique<State>())
{
    state_->scope = std::move(scope);
}

DashboardSourcesReader::~DashboardSourcesReader() = default;

bool DashboardSourcesReader::lastReadWasFull() const
{
    return state_->full;
}

DashboardSources DashboardSourcesReader::read(Connection& c)
{
    State& st = *state_;
    DashboardSources s;
    if (st.scope.businessId.isEmpty())
        return s;
    try {
        const changelog::Mark mark = changelog::current(c);
        // Inside an open transaction the log holds writes that may yet be rolled back.
        const bool settled = sqlite3_get_autocommit(c.handle()) != 0;
        std::optional<QSet<QString>> changed;
        if (settled && mark.follows(st.mark))
            changed = changedSince(c, st.mark.seq);
        st.full = !changed;
        if (st.full) {
            st.reset();
            st.readAllSales(c);
        } else if (!changed->isEmpty()) {
            st.readChangedSales(c, *changed);
        }
        if (st.full || mark.expenses != st.mark.expenses)
            st.expenses = SharedList(readExpenses(c, st.scope.businessId));
        st.mark = settled ? mark : changelog::Mark {};
        s.sales = st.sales;
        s.expenses = st.expenses;
        s.items = readItems(c, st.scope.businessId);
        s.visibleCustomers = countCustomers(c, st.scope);
        s.accountsBalance = c.scalar(QStringLiteral("SELECT COALESCE(SUM(balance), 0) FROM cash_accounts "
                                                    "WHERE business_id = ? AND is_deleted = 0"),
                                 { st.scope.businessId })
                                .toReal();
        s.receivableDebts = readReceivableDebts(c, st.scope.businessId);
    } catch (...) {
        st.reset();
        throw;
    }
    return s;
}

DashboardSources readDashboardSources(Connection& c, const DashboardReadScope& scope)
{
    return DashboardSourcesReader(scope).read(c);
}

DashboardFigures computeDashboard(const DashboardSources& sources, const DashboardInputs& in)
{
    std::vector<const DashSale*> sales;
    sales.reserve(sources.sales.size());
    for (const auto& sale : sources.sales)
        sales.push_back(sale.get());
    DashboardInputs withAccounts = in;
    withAccounts.accountsBalance = sources.accountsBalance;
    withAccounts.receivableDebts = sources.receivableDebts;
    return Dashboard::compute(sales, sources.items, sources.expenses.get(), withAccounts);
}

DashboardSources dashboardSourcesFromLists(const QList<OrderedMap>& saleMaps,
    const QList<QVariantMap>& itemMaps, const std::vector<Expense>& expenses,
    const std::vector<Customer>& customers, const DashboardReadScope& scope)
{
    DashboardSources s;
    std::vector<std::shared_ptr<const DashSale>> sales;
    for (const OrderedMap& map : saleMaps) {
        const QVariantMap sale = map.toVariantMap();
        if (scope.ownSales && sale.value(QStringLiteral("createdBy")).toString() != scope.uid)
            continue;
        sales.push_back(std::make_shared<const DashSale>(DashSale::fromMap(sale)));
    }
    s.sales = SharedList(std::move(sales));
    for (const QVariantMap& item : itemMaps)
        s.items.push_back(DashItem::fromMap(item));
    std::vector<DashExpense> records;
    for (const Expense& e : expenses)
        records.push_back({ parseNumericAmount(e.amount()), e.date(), e.status(), e.category(), e.note() });
    s.expenses = SharedList(std::move(records));
    for (const Customer& customer : customers)
        if (!scope.visibleCustomersOnly || customer.isVisibleTo(scope.uid))
            ++s.visibleCustomers;
    return s;
}

} // namespace kivora

#pragma once

#include "core/utils/ordered_json.h"
#include "features/dashboard/domain/dashboard_figures.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace kivora {

class Connection;
class Customer;
class Expense;

// Whose records the home page reads.
struct DashboardReadScope {
    QString businessId;
    QString uid;
    // A member limited to their own work: only the sales they created.
    bool ownSales = false;
    // Only the customers created by or assigned to `uid` count.
    bool visibleCustomersOnly = false;
    friend bool operator==(const DashboardReadScope&, const DashboardReadScope&) = default;
};

// One list shared by every read that finds it unchanged; never null.
template <class T> class SharedList {
public:
    SharedList()
        : list_(none())
    {
    }
    explicit SharedList(std::vector<T> list)
        : list_(std::make_shared<const std::vector<T>>(std::move(list)))
    {
    }
    const std::vector<T>& get() const { return *list_; }
    size_t size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }
    auto begin() const { return list_->begin(); }
    auto end() const { return list_->end(); }
    const T& operator[](size_t i) const { return (*list_)[i]; }
    bool sameAs(const SharedList& other) const { return list_ == other.list_; }

private:
    static const std::shared_ptr<const std::vector<T>>& none()
    {
        static const auto list = std::make_shared<const std::vector<T>>();
        return list;
    }
    std::shared_ptr<const std::vector<T>> list_;
};

// The records the figures are computed from: sales newest created first, live stock items by
// name, expenses newest created first, and the number of customers the user may see. A sale
// or expense list no write changed is the one the read before handed on.
struct DashboardSources {
    SharedList<std::shared_ptr<const DashSale>> sales;
    std::vector<DashItem> items;
    SharedList<DashExpense> expenses;
    int visibleCustomers = 0;
    double accountsBalance = 0; // the money in the business's accounts now
    QList<Debt> receivableDebts; // live ones, the fields the figures read
};
using DashboardSourcesPtr = std::shared_ptr<const DashboardSources>;

DashboardFigures computeDashboard(const DashboardSources& sources, const DashboardInputs& in);

// Reads one scope's records again and again on the database thread, keeping the sales between
// reads: after the first, only the sales that writes since touched are read again (the
// connection logs them). Equal, read by read, to readDashboardSources. Database thread only.
class DashboardSourcesReader {
public:
    explicit DashboardSourcesReader(DashboardReadScope scope);
    ~DashboardSourcesReader();
    DashboardSourcesReader(const DashboardSourcesReader&) = delete;
    DashboardSourcesReader& operator=(const DashboardSourcesReader&) = delete;

    // Throws DatabaseException when a query fails; the next read then reads everything.
    DashboardSources read(Connection& c);
    // Whether the last read read every sale.
    bool lastReadWasFull() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads the records straight from the business's rows, on the database thread; the sale
// records get exactly what the sale maps of the same rows would give them. Throws
// DatabaseException when a query fails.
DashboardSources readDashboardSources(Connection& c, const DashboardReadScope& scope);

// The same records from the lists the other screens hold.
DashboardSources dashboardSourcesFromLists(const QList<OrderedMap>& saleMaps,
    const QList<QVariantMap>& itemMaps, const std::vector<Expense>& expenses,
    const std::vector<Customer>& customers, const DashboardReadScope& scope);

} // namespace kivora

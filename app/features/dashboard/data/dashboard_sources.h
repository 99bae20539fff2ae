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

// The records the figures are computed from: sales newest created first, live stock items by
// name, expenses newest created first, and the number of customers the user may see.
struct DashboardSources {
    std::vector<DashSale> sales;
    std::vector<DashItem> items;
    std::vector<DashExpense> expenses;
    int visibleCustomers = 0;
};
using DashboardSourcesPtr = std::shared_ptr<const DashboardSources>;

// Reads the records straight from the business's rows, on the database thread; the sale
// records get exactly what the sale maps of the same rows would give them. Throws
// DatabaseException when a query fails.
DashboardSources readDashboardSources(Connection& c, const DashboardReadScope& scope);

// The same records from the lists the other screens hold.
DashboardSources dashboardSourcesFromLists(const QList<OrderedMap>& saleMaps,
    const QList<QVariantMap>& itemMaps, const std::vector<Expense>& expenses,
    const std::vector<Customer>& customers, const DashboardReadScope& scope);

} // namespace kivora

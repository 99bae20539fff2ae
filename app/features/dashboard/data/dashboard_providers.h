#pragma once

#include "core/session/permission_service.h"
#include "core/state/providers.h"
#include "features/dashboard/data/dashboard_sources.h"
#include "features/dashboard/domain/dashboard_figures.h"

#include <QDateTime>

#include <memory>

namespace kivora {

// What the home page shows: its figures, already cut to what the user may see.
struct DashboardView {
    DashboardFigures figures;
    DashboardRights rights;
    DashPeriod period = DashPeriod::week; // the period the figures are for
    QDateTime now; // the clock reading they were computed at
    // The records could not be read: the figures are those of empty lists.
    bool sourcesFailed = false;
};
using DashboardViewPtr = std::shared_ptr<const DashboardView>;

DashboardRights dashboardRightsOf(const PermissionService& permissions);
// Whose rows are read: with an own data scope only the user's sales; customers as the
// customer list shows them to this user, and with an own scope only those visible to them.
DashboardReadScope dashboardReadScopeOf(const QString& businessId, const QString& uid,
    const PermissionService& permissions, bool seesAllCustomers);

// The business's records, read on the database thread after every committed write to the
// sales, their lines, the expenses, the stock items or the customers (re-runs coalesced).
// Rebuilt with the business, the database, the user and their rights; lives while watched.
extern const StreamProvider<DashboardSourcesPtr> dashboardSourcesProvider;

// The period of the revenue snapshot: week when the page opens.
extern const StateProvider<DashPeriod> dashboardPeriodProvider;
// How often the figures follow the clock without a change of the records; 0 never.
extern const Provider<int> dashboardTickIntervalMsProvider;
// A count raised at every tick.
extern const StreamProvider<int> dashboardTickProvider;

// The figures, computed away from the interface thread from the records in memory, again on
// every new read, period, tick, language and rights. While a computation runs the previous
// figures stay readable (loading with a value); there is no error value.
extern const StreamProvider<DashboardViewPtr> dashboardFiguresProvider;

} // namespace kivora

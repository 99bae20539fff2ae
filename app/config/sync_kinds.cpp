/*
 * Builds the list of sync handlers, with new objects on each call, so two lists share no handler.
 * The entries' position matters: moving one changes when its pull starts.
 */
#include "config/sync_kinds.h"

#include "features/customer/data/customer_sync.h"
#include "features/debt/data/debt_sync.h"
#include "features/finance/data/cash_sync.h"
#include "features/finance/data/expense_sync.h"
#include "features/inventory/data/inventory_sync.h"
#include "features/invoice/data/invoice_sync.h"
#include "features/team/data/team_sync.h"

namespace kivora {

EntitySyncList appSyncKinds()
{
    return {
        std::make_shared<InvoiceSync>(),
        std::make_shared<CustomerSync>(),
        std::make_shared<ExpenseSync>(),
        std::make_shared<InventorySync>(),
        std::make_shared<DebtSync>(),
        std::make_shared<TeamSync>(),
        std::make_shared<CashSync>(),
    };
}

} // namespace kivora

#pragma once

#include "core/database/tables/business_settings_table.h"
#include "core/database/tables/cash_accounts_table.h"
#include "core/database/tables/cash_transactions_table.h"
#include "core/database/tables/customers_table.h"
#include "core/database/tables/daily_reconciliations_table.h"
#include "core/database/tables/debt_payments_table.h"
#include "core/database/tables/debts_table.h"
#include "core/database/tables/expenses_table.h"
#include "core/database/tables/inventory_table.h"
#include "core/database/tables/invoice_items_table.h"
#include "core/database/tables/invoices_table.h"
#include "core/database/tables/master_catalog_tables.h"
#include "core/database/tables/notification_log_table.h"
#include "core/database/tables/sync_queue_table.h"
#include "core/database/tables/team_members_table.h"
#include "core/database/tables/user_settings_table.h"

#include <vector>

namespace kivora {

// The 17 table declarations in schema order: the order of creation and of the wipe's list.
const std::vector<const TableSchema*>& allTableSchemas();

// One named index of the schema, with the exact statement that creates it.
struct IndexDef {
    const char* set;
    const char* name;
    const char* sql;
};

enum class IndexSet { Base, V3, V5, V8, V11, V19, V20 };
const std::vector<IndexDef>& indexDefinitions(IndexSet set);
// All 26 in creation order: base, then V3, V5, V8, V11, V19, V20.
std::vector<IndexDef> allIndexDefinitions();

} // namespace kivora

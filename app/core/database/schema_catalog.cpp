/*
 * Holds the fixed lists from which the schema is built: the table declarations and the index
 * statements, grouped by the schema version that brought them in. A new database takes all the
 * tables and then each index set, while an upgrade asks for the single set that belongs to its
 * step. The lists are local statics, built once at the first call and handed out by reference, so
 * callers must not change them and may keep the reference while the program runs.
 */
#include "core/database/schema_catalog.h"

namespace kivora {

const std::vector<const TableSchema*>& allTableSchemas()
{
    // Only addresses are stored, so each function must return a reference to an object that lives
    // as long as this list.
    static const std::vector<const TableSchema*> schemas {
        &InvoicesTableSchema(),
        &InvoiceItemsTableSchema(),
        &CustomersTableSchema(),
        &ExpensesTableSchema(),
        &InventoryTableSchema(),
        &SyncQueueTableSchema(),
        &UserSettingsTableSchema(),
        &BusinessSettingsTableSchema(),
        &DebtsTableSchema(),
        &DebtPaymentsTableSchema(),
        &TeamMembersTableSchema(),
        &CashAccountsTableSchema(),
        &CashTransactionsTableSchema(),
        &DailyReconciliationsTableSchema(),
        &MasterCategoriesTableSchema(),
        &MasterProductsTableSchema(),
        &NotificationLogTableSchema(),
    };
    return schemas;
}

// Returns the indexes of one set. Each statement has IF NOT EXISTS, so running a set again is
// harmless, but editing the columns under an existing name changes nothing in files that already
// have that index. Column order matters too: an index on (business_id, status) serves a filter on
// business_id alone or on both, but is of little use for status alone.
const std::vector<IndexDef>& indexDefinitions(IndexSet set)
{
    // clang-format off
    static const std::vector<IndexDef> base {
        {"base", "idx_invoices_business_status", "CREATE INDEX IF NOT EXISTS idx_invoices_business_status ON invoices(business_id, status)"},
        {"base", "idx_invoices_business_date", "CREATE INDEX IF NOT EXISTS idx_invoices_business_date ON invoices(business_id, date)"},
        {"base", "idx_invoices_customer", "CREATE INDEX IF NOT EXISTS idx_invoices_customer ON invoices(business_id, customer_id)"},
        {"base", "idx_customers_business", "CREATE INDEX IF NOT EXISTS idx_customers_business ON customers(business_id)"},
        {"base", "idx_expenses_business_date", "CREATE INDEX IF NOT EXISTS idx_expenses_business_date ON expenses(business_id, date)"},
        {"base", "idx_inventory_business", "CREATE INDEX IF NOT EXISTS idx_inventory_business ON inventory_items(business_id)"},
        {"base", "idx_inventory_barcode", "CREATE INDEX IF NOT EXISTS idx_inventory_barcode ON inventory_items(business_id, barcode)"},
        {"base", "idx_sync_queue_status_retry", "CREATE INDEX IF NOT EXISTS idx_sync_queue_status_retry ON sync_queue(status, next_retry_at)"},
    };
    // Payments are indexed by debt_id alone, whereas the other indexes of this set begin with
    // business_id.
    static const std::vector<IndexDef> v3 {
        {"V3", "idx_debts_business", "CREATE INDEX IF NOT EXISTS idx_debts_business ON debts(business_id)"},
        {"V3", "idx_debts_business_type", "CREATE INDEX IF NOT EXISTS idx_debts_business_type ON debts(business_id, type)"},
        {"V3", "idx_debts_business_due", "CREATE INDEX IF NOT EXISTS idx_debts_business_due ON debts(business_id, due_date)"},
        {"V3", "idx_debt_payments_debt", "CREATE INDEX IF NOT EXISTS idx_debt_payments_debt ON debt_payments(debt_id)"},
        {"V3", "idx_team_members_business", "CREATE INDEX IF NOT EXISTS idx_team_members_business ON team_members(business_id)"},
    };
    // A cash transaction names two accounts, and one index cannot serve searches on either column,
    // so each has its own.
    static const std::vector<IndexDef> v5 {
        {"V5", "idx_cash_accounts_business", "CREATE INDEX IF NOT EXISTS idx_cash_accounts_business ON cash_accounts(business_id)"},
        {"V5", "idx_cash_transactions_business_date", "CREATE INDEX IF NOT EXISTS idx_cash_transactions_business_date ON cash_transactions(business_id, date)"},
        {"V5", "idx_cash_transactions_from_account", "CREATE INDEX IF NOT EXISTS idx_cash_transactions_from_account ON cash_transactions(business_id, from_account_id)"},
        {"V5", "idx_cash_transactions_to_account", "CREATE INDEX IF NOT EXISTS idx_cash_transactions_to_account ON cash_transactions(business_id, to_account_id)"},
        {"V5", "idx_reconciliations_business_account", "CREATE INDEX IF NOT EXISTS idx_reconciliations_business_account ON daily_reconciliations(business_id, account_id)"},
    };
    // These belong to the two catalog tables and vanish when those are dropped, so the migrator
    // runs this set again after re-creating them.
    static const std::vector<IndexDef> v8 {
        {"V8", "idx_master_categories_type", "CREATE INDEX IF NOT EXISTS idx_master_categories_type ON master_categories(business_type)"},
        {"V8", "idx_master_products_type", "CREATE INDEX IF NOT EXISTS idx_master_products_type ON master_products(business_type)"},
        {"V8", "idx_master_products_category", "CREATE INDEX IF NOT EXISTS idx_master_products_category ON master_products(business_type, category_slug)"},
    };
    static const std::vector<IndexDef> v11 {
        {"V11", "idx_notification_log_business_read", "CREATE INDEX IF NOT EXISTS idx_notification_log_business_read ON notification_log(business_id, is_read)"},
    };
    // A sale's lines are read and replaced by its invoice id.
    static const std::vector<IndexDef> v19 {
        {"V19", "idx_invoice_items_invoice", "CREATE INDEX IF NOT EXISTS idx_invoice_items_invoice ON invoice_items(invoice_id)"},
    };
    // The engine finds a record's queued entries by the pair; a member's customer list reads the
    // customers they made or are given, not every customer of the business.
    static const std::vector<IndexDef> v20 {
        {"V20", "idx_sync_queue_entity", "CREATE INDEX IF NOT EXISTS idx_sync_queue_entity ON sync_queue(entity_type, entity_id)"},
        {"V20", "idx_customers_business_created_by", "CREATE INDEX IF NOT EXISTS idx_customers_business_created_by ON customers(business_id, created_by)"},
        {"V20", "idx_customers_business_assigned", "CREATE INDEX IF NOT EXISTS idx_customers_business_assigned ON customers(business_id, assigned_to_user_id)"},
    };
    // clang-format on
    switch (set) {
    case IndexSet::Base:
        return base;
    case IndexSet::V3:
        return v3;
    case IndexSet::V5:
        return v5;
    case IndexSet::V8:
        return v8;
    case IndexSet::V11:
        return v11;
    case IndexSet::V19:
        return v19;
    case IndexSet::V20:
        return v20;
    }
    // Reached only for a value without a case. A new set that is not added to the switch would get
    // the base indexes here, with no error.
    return base;
}

std::vector<IndexDef> allIndexDefinitions()
{
    std::vector<IndexDef> all;
    // The sets are named by hand, here and in SchemaMigrator::createIndexes, so a new one must be
    // added in both places. The result is a fresh copy of 8 + 5 + 5 + 3 + 1 + 1 + 3 = 26 entries.
    for (IndexSet set :
        { IndexSet::Base, IndexSet::V3, IndexSet::V5, IndexSet::V8, IndexSet::V11, IndexSet::V19,
            IndexSet::V20 }) {
        const auto& list = indexDefinitions(set);
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

} // namespace kivora

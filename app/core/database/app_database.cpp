/*
 * Wires the database object to its worker-side core and builds its table and data-access objects
 * on demand. The constructor hands the core two callbacks: one runs the schema migrator on the
 * connection, the other carries table updates back to this object's thread as the tablesChanged
 * signal. The accessors are expanded from two macros over lazily built members. The account wipe
 * goes through transaction(), so its statements run on the worker while the calling coroutine is
 * suspended.
 */
#include "core/database/app_database.h"

#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/expense_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "core/database/daos/master_catalog_dao.h"
#include "core/database/daos/notification_log_dao.h"
#include "core/database/daos/settings_dao.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/database/daos/team_dao.h"
#include "core/database/schema_migrator.h"

namespace kivora {

AppDatabase::AppDatabase(QString filePath, QObject* parent)
    : QObject(parent)
    , filePath_(std::move(filePath))
{
    // The core is shared with pending calls and watch streams and can outlive this object, so the
    // callback holds a guarded pointer, which turns null on destruction, rather than a plain this.
    QPointer<AppDatabase> self(this);
    core_ = std::make_shared<DatabaseCore>(
        filePath_, [](Connection& c) { SchemaMigrator(c).open(); },
        [self](const TableUpdates& updates) {
            if (!self) {
                return;
            }
            // Queued delivery emits the signal from this object's event loop instead of inside the
            // core's callback. The inner lambda takes its own copy of the updates, because the
            // reference may not last until then.
            QMetaObject::invokeMethod(
                self.data(),
                [self, updates] {
                    if (self) {
                        emit self->tablesChanged(updates);
                    }
                },
                Qt::QueuedConnection);
        });
}

AppDatabase::~AppDatabase()
{
    // Dropping the shared pointer would not be enough, since a running task or a stream may still
    // hold the core; closing it explicitly makes later use fail.
    close();
}

void AppDatabase::close()
{
    core_->close();
}

bool AppDatabase::isClosed() const
{
    return core_->isClosed();
}

// The accessor name must match its member: invoicesTable reads invoicesTable_. The lambda runs for
// the first caller only, while others arriving at the same time wait for it; if it throws, the
// next call tries again.
#define KIVORA_TABLE_ACCESSOR(Type, accessor)                                                      \
    const Type& AppDatabase::accessor() const                                                      \
    {                                                                                              \
        return accessor##_.get([this] { return std::make_unique<Type>(this); });                   \
    }

KIVORA_TABLE_ACCESSOR(InvoicesTableTable, invoicesTable)
KIVORA_TABLE_ACCESSOR(InvoiceItemsTableTable, invoiceItemsTable)
KIVORA_TABLE_ACCESSOR(CustomersTableTable, customersTable)
KIVORA_TABLE_ACCESSOR(ExpensesTableTable, expensesTable)
KIVORA_TABLE_ACCESSOR(InventoryTableTable, inventoryTable)
KIVORA_TABLE_ACCESSOR(SyncQueueTableTable, syncQueueTable)
KIVORA_TABLE_ACCESSOR(UserSettingsTableTable, userSettingsTable)
KIVORA_TABLE_ACCESSOR(BusinessSettingsTableTable, businessSettingsTable)
KIVORA_TABLE_ACCESSOR(DebtsTableTable, debtsTable)
KIVORA_TABLE_ACCESSOR(DebtPaymentsTableTable, debtPaymentsTable)
KIVORA_TABLE_ACCESSOR(TeamMembersTableTable, teamMembersTable)
KIVORA_TABLE_ACCESSOR(CashAccountsTableTable, cashAccountsTable)
KIVORA_TABLE_ACCESSOR(CashTransactionsTableTable, cashTransactionsTable)
KIVORA_TABLE_ACCESSOR(DailyReconciliationsTableTable, dailyReconciliationsTable)
KIVORA_TABLE_ACCESSOR(MasterCategoriesTableTable, masterCategoriesTable)
KIVORA_TABLE_ACCESSOR(MasterProductsTableTable, masterProductsTable)
KIVORA_TABLE_ACCESSOR(NotificationLogTableTable, notificationLogTable)
#undef KIVORA_TABLE_ACCESSOR

std::vector<const TableBase*> AppDatabase::allSchemaEntities() const
{
    // Builds whichever table objects do not exist yet. The list is kept by hand, so a table added
    // to the class must be added here too.
    return { &invoicesTable(), &invoiceItemsTable(), &customersTable(), &expensesTable(),
        &inventoryTable(), &syncQueueTable(), &userSettingsTable(), &businessSettingsTable(),
        &debtsTable(), &debtPaymentsTable(), &teamMembersTable(), &cashAccountsTable(),
        &cashTransactionsTable(), &dailyReconciliationsTable(), &masterCategoriesTable(),
        &masterProductsTable(), &notificationLogTable() };
}

// Same scheme as for the tables, but the object gets the database by reference and is handed out
// non-const. It is destroyed with the database, so callers must not keep it longer.
#define KIVORA_DAO_ACCESSOR(Type, accessor)                                                        \
    Type& AppDatabase::accessor()                                                                  \
    {                                                                                              \
        return accessor##_.get([this] { return std::make_unique<Type>(*this); });                  \
    }

KIVORA_DAO_ACCESSOR(InvoiceDao, invoiceDao)
KIVORA_DAO_ACCESSOR(CustomerDao, customerDao)
KIVORA_DAO_ACCESSOR(ExpenseDao, expenseDao)
KIVORA_DAO_ACCESSOR(InventoryDao, inventoryDao)
KIVORA_DAO_ACCESSOR(SyncQueueDao, syncQueueDao)
KIVORA_DAO_ACCESSOR(SettingsDao, settingsDao)
KIVORA_DAO_ACCESSOR(DebtDao, debtDao)
KIVORA_DAO_ACCESSOR(TeamDao, teamDao)
KIVORA_DAO_ACCESSOR(CashFlowDao, cashFlowDao)
KIVORA_DAO_ACCESSOR(MasterCatalogDao, masterCatalogDao)
KIVORA_DAO_ACCESSOR(NotificationLogDao, notificationLogDao)
#undef KIVORA_DAO_ACCESSOR

QCoro::Task<void> AppDatabase::clearAccountData()
{
    // Lines before their invoices and payments before their debts, so no cascade is left.
    static const char* const tables[] = { "invoice_items", "debt_payments", "cash_transactions",
        "daily_reconciliations", "sync_queue", "invoices", "customers", "expenses",
        "inventory_items", "debts", "team_members", "cash_accounts", "business_settings",
        "user_settings", "notification_log" };
    // A failure on one table rolls back the deletes already made, so an account is not left half
    // cleared. The table list is static, so the lambda can use it on the worker without capturing
    // it.
    co_await transaction([](Connection& c) {
        for (const char* table : tables) {
            const QString name = QString::fromLatin1(table);
            // SQL cannot bind a table name as a parameter, so it is joined into the text, for
            // example DELETE FROM "invoice_items"; the names come only from the fixed list above.
            c.execute(QLatin1String("DELETE FROM \"") + name + QLatin1Char('"'), {});
        }
    });
}

} // namespace kivora

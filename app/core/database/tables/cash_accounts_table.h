#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Places where a business keeps money, keyed per business.

// clang-format off
#define KIVORA_CASH_ACCOUNTS_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(name, "name", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(type, "type", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(balance, "balance", Real, NotNull, "0.0", Optional, NoConstraint, 5) \
    X(accountNumber, "account_number", Text, NotNull, "''", Optional, NoConstraint, 5) \
    X(currency, "currency", Text, NotNull, "'TZS'", Optional, NoConstraint, 5) \
    X(lastReconciled, "last_reconciled", Text, NotNull, "''", Optional, NoConstraint, 5) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 5) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 5) \
    X(localVersion, "local_version", Integer, NotNull, "1", Optional, NoConstraint, 5) \
    X(isDeleted, "is_deleted", Integer, NotNull, "0", Optional, NoConstraint, 5)
// clang-format on

KIVORA_TABLE_SCHEMA(
    CashAccountsTable, "cash_accounts", 5, KIVORA_CASH_ACCOUNTS_TABLE_COLUMNS, "business_id", "id")
KIVORA_TABLE_DATA(CashAccountsTable, KIVORA_CASH_ACCOUNTS_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(CashAccountsTable, KIVORA_CASH_ACCOUNTS_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(CashAccountsTable, KIVORA_CASH_ACCOUNTS_TABLE_COLUMNS,
    KIVORA_TABLE_WRITE_MEMBERS(CashAccountsTable))

} // namespace kivora

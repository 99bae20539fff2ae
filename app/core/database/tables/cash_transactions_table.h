#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Movements of money between accounts.

// clang-format off
#define KIVORA_CASH_TRANSACTIONS_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(type, "type", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(amount, "amount", Real, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(fromAccountId, "from_account_id", Text, NotNull, "''", Optional, NoConstraint, 5) \
    X(toAccountId, "to_account_id", Text, NotNull, "''", Optional, NoConstraint, 5) \
    X(description, "description", Text, NotNull, "''", Optional, NoConstraint, 5) \
    X(date, "date", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(reference, "reference", Text, NotNull, "''", Optional, NoConstraint, 5) \
    X(activityCategory, "activity_category", Text, NotNull, "'operating'", Optional, NoConstraint, 5) \
    X(createdBy, "created_by", Text, NotNull, "''", Optional, NoConstraint, 5) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 5) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 5) \
    X(isDeleted, "is_deleted", Integer, NotNull, "0", Optional, NoConstraint, 5)
// clang-format on

KIVORA_TABLE_SCHEMA(
    CashTransactionsTable, "cash_transactions", 5, KIVORA_CASH_TRANSACTIONS_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(CashTransactionsTable, KIVORA_CASH_TRANSACTIONS_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(CashTransactionsTable, KIVORA_CASH_TRANSACTIONS_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(CashTransactionsTable, KIVORA_CASH_TRANSACTIONS_TABLE_COLUMNS,
    KIVORA_TABLE_WRITE_MEMBERS(CashTransactionsTable))

} // namespace kivora

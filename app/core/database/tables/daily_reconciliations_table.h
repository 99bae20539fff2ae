#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Confirmed days of one account.

// clang-format off
#define KIVORA_DAILY_RECONCILIATIONS_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(accountId, "account_id", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(date, "date", Text, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(openingBalance, "opening_balance", Real, NotNull, "0.0", Optional, NoConstraint, 5) \
    X(closingBalance, "closing_balance", Real, NotNull, "0.0", Optional, NoConstraint, 5) \
    X(totalDeposits, "total_deposits", Real, NotNull, "0.0", Optional, NoConstraint, 5) \
    X(totalWithdrawals, "total_withdrawals", Real, NotNull, "0.0", Optional, NoConstraint, 5) \
    X(notes, "notes", Text, NotNull, "''", Optional, NoConstraint, 5) \
    X(reconciledBy, "reconciled_by", Text, NotNull, "''", Optional, NoConstraint, 5) \
    X(isReconciled, "is_reconciled", Integer, NotNull, "0", Optional, NoConstraint, 5) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 5) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 5) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 5) \
    X(isDeleted, "is_deleted", Integer, NotNull, "0", Optional, NoConstraint, 5)
// clang-format on

KIVORA_TABLE_SCHEMA(DailyReconciliationsTable, "daily_reconciliations", 5,
    KIVORA_DAILY_RECONCILIATIONS_TABLE_COLUMNS, "business_id", "id")
KIVORA_TABLE_DATA(DailyReconciliationsTable, KIVORA_DAILY_RECONCILIATIONS_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(
    DailyReconciliationsTable, KIVORA_DAILY_RECONCILIATIONS_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(DailyReconciliationsTable, KIVORA_DAILY_RECONCILIATIONS_TABLE_COLUMNS,
    KIVORA_TABLE_WRITE_MEMBERS(DailyReconciliationsTable))

} // namespace kivora

#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Payments recorded against debts on this device.

// clang-format off
#define KIVORA_DEBT_PAYMENTS_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(debtId, "debt_id", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(amount, "amount", Real, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(date, "date", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(method, "method", Text, NotNull, "'cash'", Optional, NoConstraint, 3) \
    X(note, "note", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(recordedBy, "recorded_by", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(accountId, "account_id", Text, NotNull, "''", Optional, NoConstraint, 10) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 3) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 3) \
    X(isDeleted, "is_deleted", Integer, NotNull, "0", Optional, NoConstraint, 3)
// clang-format on

KIVORA_TABLE_SCHEMA(DebtPaymentsTable, "debt_payments", 3, KIVORA_DEBT_PAYMENTS_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(DebtPaymentsTable, KIVORA_DEBT_PAYMENTS_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(DebtPaymentsTable, KIVORA_DEBT_PAYMENTS_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(DebtPaymentsTable, KIVORA_DEBT_PAYMENTS_TABLE_COLUMNS,
    KIVORA_TABLE_WRITE_MEMBERS(DebtPaymentsTable))

} // namespace kivora

#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Expenses of every business.

// clang-format off
#define KIVORA_EXPENSES_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(category, "category", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(amount, "amount", Real, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(date, "date", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(note, "note", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(recipient, "recipient", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(isRecurring, "is_recurring", Integer, NotNull, "0", Optional, NoConstraint, 1) \
    X(recurrenceType, "recurrence_type", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(nextDueDate, "next_due_date", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(templateId, "template_id", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(receiptUrl, "receipt_url", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(paymentMethod, "payment_method", Text, NotNull, "'cash'", Optional, NoConstraint, 1) \
    X(paymentAccountId, "payment_account_id", Text, NotNull, "''", Optional, NoConstraint, 10) \
    X(status, "status", Text, NotNull, "'approved'", Optional, NoConstraint, 1) \
    X(approvedBy, "approved_by", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(createdBy, "created_by", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 1) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 1) \
    X(localVersion, "local_version", Integer, NotNull, "1", Optional, NoConstraint, 1) \
    X(isDeleted, "is_deleted", Integer, NotNull, "0", Optional, NoConstraint, 1)
// clang-format on

KIVORA_TABLE_SCHEMA(ExpensesTable, "expenses", 1, KIVORA_EXPENSES_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(ExpensesTable, KIVORA_EXPENSES_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(ExpensesTable, KIVORA_EXPENSES_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(
    ExpensesTable, KIVORA_EXPENSES_TABLE_COLUMNS, KIVORA_TABLE_WRITE_MEMBERS(ExpensesTable))

} // namespace kivora

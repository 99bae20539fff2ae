#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Receivable and payable debts of every business.

// clang-format off
#define KIVORA_DEBTS_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(partyName, "party_name", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(partyPhone, "party_phone", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(partyId, "party_id", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(type, "type", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(originalAmount, "original_amount", Real, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(paidAmount, "paid_amount", Real, NotNull, "0.0", Optional, NoConstraint, 3) \
    X(dueDate, "due_date", Text, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(status, "status", Text, NotNull, "'current'", Optional, NoConstraint, 3) \
    X(invoiceRef, "invoice_ref", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(note, "note", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(createdBy, "created_by", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(debtCreatedAt, "debt_created_at", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(isWrittenOff, "is_written_off", Integer, NotNull, "0", Optional, NoConstraint, 3) \
    X(writeOffReason, "write_off_reason", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(writtenOffBy, "written_off_by", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(writtenOffAt, "written_off_at", Text, NotNull, "''", Optional, NoConstraint, 3) \
    X(interestRatePercent, "interest_rate_percent", Real, NotNull, "0.0", Optional, NoConstraint, 13) \
    X(interestPeriod, "interest_period", Text, NotNull, "'monthly'", Optional, NoConstraint, 13) \
    X(interestType, "interest_type", Text, NotNull, "'simple'", Optional, NoConstraint, 13) \
    X(loanDate, "loan_date", Text, NotNull, "''", Optional, NoConstraint, 13) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 3) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 3) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 3) \
    X(localVersion, "local_version", Integer, NotNull, "1", Optional, NoConstraint, 3) \
    X(isDeleted, "is_deleted", Integer, NotNull, "0", Optional, NoConstraint, 3)
// clang-format on

KIVORA_TABLE_SCHEMA(DebtsTable, "debts", 3, KIVORA_DEBTS_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(DebtsTable, KIVORA_DEBTS_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(DebtsTable, KIVORA_DEBTS_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(DebtsTable, KIVORA_DEBTS_TABLE_COLUMNS, KIVORA_TABLE_WRITE_MEMBERS(DebtsTable))

} // namespace kivora

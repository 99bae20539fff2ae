#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Customers of every business.

// clang-format off
#define KIVORA_CUSTOMERS_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(name, "name", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(phone, "phone", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(email, "email", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(balance, "balance", Real, NotNull, "0.0", Optional, NoConstraint, 1) \
    X(lastTransactionDate, "last_transaction_date", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(tags, "tags", Text, NotNull, "'[]'", Optional, NoConstraint, 1) \
    X(isOrganisation, "is_organisation", Integer, NotNull, "0", Optional, NoConstraint, 1) \
    X(tinNumber, "tin_number", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(address, "address", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(creditLimit, "credit_limit", Real, NotNull, "0.0", Optional, NoConstraint, 1) \
    X(createdBy, "created_by", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(assignedToUserId, "assigned_to_user_id", Text, NotNull, "''", Optional, NoConstraint, 4) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 1) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 1) \
    X(localVersion, "local_version", Integer, NotNull, "1", Optional, NoConstraint, 1) \
    X(isDeleted, "is_deleted", Integer, NotNull, "0", Optional, NoConstraint, 1)
// clang-format on

KIVORA_TABLE_SCHEMA(CustomersTable, "customers", 1, KIVORA_CUSTOMERS_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(CustomersTable, KIVORA_CUSTOMERS_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(CustomersTable, KIVORA_CUSTOMERS_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(
    CustomersTable, KIVORA_CUSTOMERS_TABLE_COLUMNS, KIVORA_TABLE_WRITE_MEMBERS(CustomersTable))

} // namespace kivora

#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Sale documents (invoices and quotations) of every business.

// clang-format off
#define KIVORA_INVOICES_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(customerId, "customer_id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(customerName, "customer_name", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(customerPhone, "customer_phone", Text, NotNull, "''", Optional, NoConstraint, 6) \
    X(invoiceNumber, "invoice_number", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(date, "date", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(dueDate, "due_date", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(status, "status", Text, NotNull, "'pending'", Optional, NoConstraint, 1) \
    X(docType, "doc_type", Text, NotNull, "'invoice'", Optional, NoConstraint, 6) \
    X(subtotal, "subtotal", Real, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(discountAmount, "discount_amount", Real, NotNull, "0.0", Optional, NoConstraint, 6) \
    X(tax, "tax", Real, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(total, "total", Real, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(amountPaid, "amount_paid", Real, NotNull, "0.0", Optional, NoConstraint, 6) \
    X(paymentMethod, "payment_method", Text, NotNull, "''", Optional, NoConstraint, 6) \
    X(paymentAccountId, "payment_account_id", Text, NotNull, "''", Optional, NoConstraint, 10) \
    X(note, "note", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(createdBy, "created_by", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(hasReturn, "has_return", Integer, NotNull, "0", Optional, NoConstraint, 15) \
    X(returnedAmount, "returned_amount", Real, NotNull, "0.0", Optional, NoConstraint, 15) \
    X(creditNoteNumber, "credit_note_number", Text, NotNull, "''", Optional, NoConstraint, 15) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 1) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 1) \
    X(localVersion, "local_version", Integer, NotNull, "1", Optional, NoConstraint, 1) \
    X(isDeleted, "is_deleted", Integer, NotNull, "0", Optional, NoConstraint, 1)
// clang-format on

KIVORA_TABLE_SCHEMA(InvoicesTable, "invoices", 1, KIVORA_INVOICES_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(InvoicesTable, KIVORA_INVOICES_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(InvoicesTable, KIVORA_INVOICES_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(
    InvoicesTable, KIVORA_INVOICES_TABLE_COLUMNS, KIVORA_TABLE_WRITE_MEMBERS(InvoicesTable))

} // namespace kivora

#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Lines of a sale document; deleted with their invoice. unit_cost is the cost of one unit when
// sold, NULL where it was not recorded (older files, lines pulled from older devices).

// clang-format off
#define KIVORA_INVOICE_ITEMS_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(invoiceId, "invoice_id", Text, NotNull, NoDefault, Required, "REFERENCES invoices (id) ON DELETE CASCADE", 1) \
    X(name, "name", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(description, "description", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(quantity, "quantity", Real, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(unitPrice, "unit_price", Real, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(total, "total", Real, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(productId, "product_id", Text, NotNull, "''", Optional, NoConstraint, 14) \
    X(unitCost, "unit_cost", Real, Nullable, NoDefault, Optional, NoConstraint, 21)
// clang-format on

KIVORA_TABLE_SCHEMA(InvoiceItemsTable, "invoice_items", 1, KIVORA_INVOICE_ITEMS_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(InvoiceItemsTable, KIVORA_INVOICE_ITEMS_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(InvoiceItemsTable, KIVORA_INVOICE_ITEMS_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(InvoiceItemsTable, KIVORA_INVOICE_ITEMS_TABLE_COLUMNS,
    KIVORA_TABLE_WRITE_MEMBERS(InvoiceItemsTable))

} // namespace kivora

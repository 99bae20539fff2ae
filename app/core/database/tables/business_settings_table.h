#pragma once

#include "core/database/table_support.h"

namespace kivora {

// A business's profile and document settings; nothing writes it but the wipe.

// clang-format off
#define KIVORA_BUSINESS_SETTINGS_TABLE_COLUMNS(X) \
    X(id, "id", Integer, NotNull, NoDefault, Optional, NoConstraint, 1) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(businessName, "business_name", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(businessType, "business_type", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(phone, "phone", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(address, "address", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(tinNumber, "tin_number", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(vatRegistered, "vat_registered", Integer, NotNull, "0", Optional, NoConstraint, 1) \
    X(vatRate, "vat_rate", Real, NotNull, "0.18", Optional, NoConstraint, 1) \
    X(currency, "currency", Text, NotNull, "'TZS'", Optional, NoConstraint, 1) \
    X(invoicePrefix, "invoice_prefix", Text, NotNull, "'INV'", Optional, NoConstraint, 1) \
    X(nextInvoiceNumber, "next_invoice_number", Integer, NotNull, "0", Optional, NoConstraint, 1) \
    X(logoUrl, "logo_url", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(serverUpdatedAt, "server_updated_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 1) \
    X(syncStatus, "sync_status", Text, NotNull, "'pending_create'", Optional, NoConstraint, 1)
// clang-format on

KIVORA_TABLE_SCHEMA(
    BusinessSettingsTable, "business_settings", 1, KIVORA_BUSINESS_SETTINGS_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(BusinessSettingsTable, KIVORA_BUSINESS_SETTINGS_TABLE_COLUMNS)
KIVORA_TABLE_CLASS(BusinessSettingsTable, KIVORA_BUSINESS_SETTINGS_TABLE_COLUMNS)

} // namespace kivora

#pragma once

#include "core/utils/ordered_json.h"
#include "ledger/models/invoice.h"

namespace kivora {

// The sale map of one invoice: its cloud document's keys in a fixed order, with the id and
// with several values repeated under their alias keys, every key always present. Screens,
// the dashboard and the reports work on these maps through the sale map readers.
struct SaleMap {
    static OrderedMap fromInvoice(const Invoice& invoice);
};

} // namespace kivora

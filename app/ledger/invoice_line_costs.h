#pragma once

#include "ledger/models/invoice.h"

namespace kivora {

class Connection;

// Lines keep what one unit cost the business when it was sold, so that the cost of goods does
// not move when a product's cost price changes later.
struct InvoiceLineCosts {
    // Gives each line of a stock item that has no unit cost yet the one it had on the stored
    // invoice (an edit keeps the cost of the sale), else the item's cost price now (0 when it
    // has none). Free-text lines and lines whose item is unknown stay without one.
    static Invoice filled(Connection& c, const Invoice& invoice);
};

} // namespace kivora

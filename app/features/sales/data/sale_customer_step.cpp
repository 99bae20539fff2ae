/*
 * Refuses every addOwed call with std::logic_error, changing no balance and queueing nothing.
 */
#include "features/sales/data/sale_customer_step.h"

#include <stdexcept>

namespace kivora {

void SaleCustomerStep::addOwed(
    OutboxWriteScope&, AppDatabase&, const QString&, const QString&, double)
{
    throw std::logic_error("customer balance step not available");
}

} // namespace kivora

/*
 * Keeps one shared set of debt-screen callbacks, created on first use.
 */
#include "features/customer/presentation/widgets/customer_debt_links.h"

namespace kivora {

CustomerDebtLinks& CustomerDebtLinks::installed()
{
    static CustomerDebtLinks links;
    return links;
}

} // namespace kivora

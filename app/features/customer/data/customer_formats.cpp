/*
 * Turns amounts into display text through Money.
 */
#include "features/customer/data/customer_formats.h"

#include "core/utils/money.h"

namespace kivora {

QString formatWholeShillings(double amount)
{
    // A small negative amount that rounds to zero prints as 0, without a minus sign.
    if (Money::round(amount) == 0)
        return QStringLiteral("0");
    return Money::grouped(amount, 0);
}

QString formatShortAmount(double amount)
{
    return Money::compact(amount);
}

} // namespace kivora

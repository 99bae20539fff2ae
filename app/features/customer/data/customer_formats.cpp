#include "features/customer/data/customer_formats.h"

#include "core/utils/money.h"

namespace kivora {

QString formatWholeShillings(double amount)
{
    if (Money::round(amount) == 0)
        return QStringLiteral("0");
    return Money::grouped(amount, 0);
}

QString formatShortAmount(double amount)
{
    if (amount >= 1'000'000)
        return Money::fixed(amount / 1'000'000, 1) + QLatin1Char('M');
    if (amount >= 1'000)
        return Money::fixed(amount / 1'000, 0) + QLatin1Char('K');
    return Money::fixed(amount, 0);
}

} // namespace kivora

#include "features/reports/domain/report_format.h"

#include "core/utils/money.h"

namespace kivora {

namespace {

// A value that rounds to zero is written without a sign.
double roundedWithoutNegativeZero(double value, int decimals)
{
    const double rounded = Money::round(value, decimals);
    return rounded == 0.0 ? 0.0 : rounded;
}

} // namespace

QString formatCurrency(double amount)
{
    return QStringLiteral("TZS ") + Money::grouped(roundedWithoutNegativeZero(amount, 0), 0);
}

QString formatPercent(double value)
{
    return Money::fixed(roundedWithoutNegativeZero(value, 1), 1) + QLatin1Char('%');
}

} // namespace kivora

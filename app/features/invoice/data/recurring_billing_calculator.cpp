/*
 * Works out how many periods of a recurring service are due by moving the last billing date past
 * the periods already paid and counting whole periods from there to now. Weekly cycles count in
 * days, all others in calendar months.
 */
#include "features/invoice/data/recurring_billing_calculator.h"

#include "core/utils/money.h"

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

bool isWeekly(const QString& cycle)
{
    return cycle == QLatin1String("weekly");
}

} // namespace

int RecurringBillingCalculator::periodsDue(const QString& cycle,
    const std::optional<QDateTime>& lastBilled, double lastQuantity, std::optional<QDateTime> now)
{
    // Never billed, or billed on an unreadable date: only the current period is due.
    if (!lastBilled || !lastBilled->isValid())
        return 1;
    const QDateTime at = now.value_or(QDateTime::currentDateTime());
    const double rounded = Money::round(Money::finiteOr(lastQuantity), 0);
    // A quantity of 0 or less still counts as one paid period, and the upper bound keeps the
    // conversion to int in range.
    const int paidPeriods = int(std::clamp(rounded, 1.0, 999.0));
    const QDateTime paidThrough = addCycles(*lastBilled, cycle, paidPeriods);
    qint64 elapsed = 0;
    if (isWeekly(cycle)) {
        // Whole days toward zero, then whole weeks rounded down.
        const qint64 days = paidThrough.msecsTo(at) / (24LL * 3600 * 1000);
        // A paid-through date still ahead gives a negative count here, which the final clamp turns
        // into 0.
        elapsed = qint64(std::floor(double(days) / 7.0));
    } else {
        elapsed = monthsBetween(paidThrough, at);
    }
    // Monthly, billed 15 January for 1 period and asked on 20 March: paid through 15 February, one
    // whole month since, so 2 are due.
    return int(std::clamp<qint64>(elapsed, 0, 23)) + 1;
}

QDateTime RecurringBillingCalculator::addCycles(const QDateTime& from, const QString& cycle, int count)
{
    if (isWeekly(cycle))
        return from.addDays(qint64(count) * 7);
    const QDate d = from.date();
    // Months are counted from year 0 with January as 0, so the year carries by itself: November
    // 2024 plus 3 is 24301, which splits into 2025 and month 2.
    const int months = d.year() * 12 + (d.month() - 1) + count;
    const int year = months / 12;
    const int month = months % 12 + 1;
    // The first of the target month plus the day's offset: a day past the month's end runs
    // on into the next month.
    const QDate target = QDate(year, month, 1).addDays(d.day() - 1);
    return QDateTime(target, QTime(0, 0));
}

int RecurringBillingCalculator::monthsBetween(const QDateTime& from, const QDateTime& to)
{
    const QDate a = from.date();
    const QDate b = to.date();
    int months = (b.year() - a.year()) * 12 + b.month() - a.month();
    // A month not yet completed does not count: 31 January to 28 February is 0.
    if (b.day() < a.day())
        --months;
    return std::max(months, 0);
}

} // namespace kivora

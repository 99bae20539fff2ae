#include "features/reports/domain/report_trend.h"

namespace kivora {

QList<TrendMonth> lastSixMonths(const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    QList<TrendMonth> months;
    months.reserve(6);
    for (int i = 0; i < 6; ++i) {
        // Month (m + i - 5) rolled over by the calendar into earlier years.
        const int offset = today.month() - 1 + i - 5;
        const int yearShift = offset < 0 ? (offset - 11) / 12 : offset / 12;
        months.append({ today.year() + yearShift, offset - yearShift * 12 + 1 });
    }
    return months;
}

int trendMonthIndex(const QList<TrendMonth>& months, const QDateTime& date)
{
    if (!date.isValid() || months.isEmpty()) {
        return -1;
    }
    const QDate day = date.toLocalTime().date();
    const TrendMonth& first = months.front();
    const int index = (day.year() - first.year) * 12 + (day.month() - first.month);
    return index >= 0 && index < months.size() ? index : -1;
}

} // namespace kivora

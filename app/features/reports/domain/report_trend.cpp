/*
 * Sorts dates into six local calendar months by comparing epoch milliseconds with month starts
 * fixed at construction.
 */
#include "features/reports/domain/report_trend.h"

#include <algorithm>

namespace kivora {

SixMonthTrend::SixMonthTrend(const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    const QDate current(today.year(), today.month(), 1);
    months_.reserve(6);
    // Seven starts close six months: i = 5 is the current month, i = 6 only its end.
    for (int i = 0; i < 7; ++i) {
        const QDate first = current.addMonths(i - 5);
        bounds_[i] = QDateTime(first, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        if (i < 6) {
            months_.append({ first.year(), first.month() });
        }
    }
}

int SixMonthTrend::indexOf(const QDateTime& date) const
{
    return date.isValid() ? indexOfMs(date.toMSecsSinceEpoch()) : -1;
}

int SixMonthTrend::indexOfMs(qint64 ms) const
{
    if (ms < bounds_.front() || ms >= bounds_.back()) {
        return -1;
    }
    // The first start after ms is one past its month: ms equal to bounds_[2] gives 3 - 1 = 2.
    const auto it = std::upper_bound(bounds_.begin(), bounds_.end(), ms);
    return static_cast<int>(it - bounds_.begin()) - 1;
}

} // namespace kivora

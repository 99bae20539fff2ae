#pragma once

#include <QDateTime>
#include <QList>

namespace kivora {

// One calendar month of a six-month trend.
struct TrendMonth {
    int year = 0;
    int month = 0; // 1 to 12
};

// The current month and the five before it, oldest first, rolled back over year ends.
QList<TrendMonth> lastSixMonths(const QDateTime& now);

// Index into lastSixMonths(now) of the month of `date`, or -1 when it is outside them or invalid.
int trendMonthIndex(const QList<TrendMonth>& months, const QDateTime& date);

} // namespace kivora

#pragma once

#include <QDateTime>
#include <QList>

#include <array>

namespace kivora {

struct TrendMonth {
    int year = 0;
    int month = 0; // 1 to 12

    bool operator==(const TrendMonth&) const = default;
};

// The current month of `now` and the five before it, oldest first, rolled back over year ends,
// with the local month a date-time falls in found by integer comparisons.
class SixMonthTrend {
public:
    explicit SixMonthTrend(const QDateTime& now);

    const QList<TrendMonth>& months() const { return months_; }
    // 0 to 5, or -1 for a date outside the six months or invalid.
    int indexOf(const QDateTime& date) const;
    int indexOfMs(qint64 epochMs) const;

private:
    QList<TrendMonth> months_;
    std::array<qint64, 7> bounds_ {}; // local first of each month, and of the month after
};

} // namespace kivora

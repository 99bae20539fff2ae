/*
 * Works out the start and end of a reporting period and turns them into two limits: local midnight
 * of the first day and of the day after the last. The constructor computes both once, and the
 * membership tests then only compare integers. Running periods end at the given now, while last
 * month ends on its own last day.
 */
#include "features/reports/domain/report_date_range.h"

#include <utility>

namespace kivora {

namespace {

QDateTime localStartOf(QDate date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

QString dayMonthYear(const QDateTime& dateTime)
{
    const QDate d = dateTime.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

} // namespace

QDateTime reportNow()
{
    return QDateTime::currentDateTime();
}

ReportDateRange::ReportDateRange(QDateTime start, QDateTime end, ReportPeriod period)
    : start_(std::move(start))
    , end_(std::move(end))
    , period_(period)
{
    // With an invalid start or end both limits stay 0, and as no instant is at once 0 or later and
    // before 0, such a range contains nothing.
    if (start_.isValid() && end_.isValid()) {
        firstMs_ = localStartOf(start_.toLocalTime().date()).toMSecsSinceEpoch();
        // The day is added to the date, not as 24 hours to the instant, so the limit stays at
        // midnight when the clocks change and a day lasts 23 or 25 hours.
        pastEndMs_ = localStartOf(end_.toLocalTime().date().addDays(1)).toMSecsSinceEpoch();
    }
}

ReportDateRange ReportDateRange::forPeriod(ReportPeriod period, const QDateTime& nowValue)
{
    const QDateTime now = nowValue.toLocalTime();
    const QDate today = now.date();
    const QDate firstOfMonth(today.year(), today.month(), 1);
    switch (period) {
    case ReportPeriod::today:
        return { localStartOf(today), now, period };
    // On a Wednesday dayOfWeek is 3, and 1 - 3 = -2 days leads back to Monday.
    case ReportPeriod::thisWeek:
        // dayOfWeek runs from 1 (Monday) to 7 (Sunday).
        return { localStartOf(today.addDays(1 - today.dayOfWeek())), now, period };
    case ReportPeriod::lastMonth: {
        // One day before the first of this month gives the right length and year: from 10 January
        // it is 31 December of the year before.
        const QDate lastDay = firstOfMonth.addDays(-1);
        return { localStartOf(QDate(lastDay.year(), lastDay.month(), 1)),
            QDateTime(lastDay, QTime(23, 59, 59), Qt::LocalTime), period };
    }
    case ReportPeriod::thisQuarter: {
        // Integer division finds the first month of the quarter: August gives (7 / 3) * 3 + 1 = 7,
        // so July.
        const int firstMonth = ((today.month() - 1) / 3) * 3 + 1;
        return { localStartOf(QDate(today.year(), firstMonth, 1)), now, period };
    }
    case ReportPeriod::thisYear:
        return { localStartOf(QDate(today.year(), 1, 1)), now, period };
    case ReportPeriod::thisMonth:
    // Custom brings no dates here, so it gets the range of this month but keeps custom as its
    // period.
    case ReportPeriod::custom:
        break;
    }
    return { localStartOf(firstOfMonth), now, period };
}

bool ReportDateRange::contains(const QDateTime& date) const
{
    if (!date.isValid()) {
        return false;
    }
    return containsMs(date.toMSecsSinceEpoch());
}

bool ReportDateRange::endsBefore(const QDateTime& date) const
{
    return date.isValid() && endsBeforeMs(date.toMSecsSinceEpoch());
}

QString ReportDateRange::datesLabel() const
{
    return dayMonthYear(start_) + QStringLiteral(" \u2013 ") + dayMonthYear(end_);
}

QString ReportDateRange::label() const
{
    return period_ == ReportPeriod::custom ? datesLabel() : reportPeriodLabel(period_);
}

QString ReportDateRange::labelSw() const
{
    return period_ == ReportPeriod::custom ? datesLabel() : reportPeriodLabelSw(period_);
}

} // namespace kivora

#pragma once

#include "features/reports/domain/report_period.h"

#include <QDateTime>
#include <QString>

namespace kivora {

// The current local time. Every computation that needs "now" takes it as an argument, read once
// from here by its caller, so tests pass a fixed one.
QDateTime reportNow();

// The date range of one reporting period. Membership goes by local calendar day, both end days
// included, so the time parts of start and end never leave out a record of those days.
class ReportDateRange {
public:
    ReportDateRange() = default;
    ReportDateRange(QDateTime start, QDateTime end, ReportPeriod period);

    // The range a period stands for at `now` (local time).
    static ReportDateRange forPeriod(ReportPeriod period, const QDateTime& now);
    static ReportDateRange forPeriod(ReportPeriod period) { return forPeriod(period, reportNow()); }

    const QDateTime& start() const { return start_; }
    const QDateTime& end() const { return end_; }
    ReportPeriod period() const { return period_; }

    bool contains(const QDateTime& date) const;
    // True when the calendar day of `date` comes after the end day.
    bool endsBefore(const QDateTime& date) const;
    // The same for an instant in epoch milliseconds.
    bool containsMs(qint64 epochMs) const { return epochMs >= firstMs_ && epochMs < pastEndMs_; }
    bool endsBeforeMs(qint64 epochMs) const { return end_.isValid() && epochMs >= pastEndMs_; }

    // Fixed text for the named periods; for custom "d/m/yyyy – d/m/yyyy" in both languages.
    QString label() const;
    QString labelSw() const;

    bool operator==(const ReportDateRange& other) const = default;

private:
    QString datesLabel() const;

    QDateTime start_;
    QDateTime end_;
    ReportPeriod period_ = ReportPeriod::thisMonth;
    // Local midnight of the start day and of the day after the end day, in epoch
    // milliseconds, so that membership is two integer comparisons.
    qint64 firstMs_ = 0;
    qint64 pastEndMs_ = 0;
};

} // namespace kivora

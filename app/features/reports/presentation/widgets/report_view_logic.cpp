/*
 * Works out what the report screens show for figures, periods and dates, without touching a
 * widget. Nothing is kept between calls, and the current time comes in as an argument, so chips
 * and picker bounds can be worked out for a chosen moment.
 */
#include "features/reports/presentation/widgets/report_view_logic.h"

#include <cmath>

namespace kivora {

ReportTone ReportViewLogic::signTone(double value)
{
    // Neutral never comes from here; callers pick that tone themselves.
    return !std::isnan(value) && value >= 0 ? ReportTone::positive : ReportTone::negative;
}

QString ReportViewLogic::periodLabel(const ReportDateRange& range, bool swahili)
{
    return swahili ? range.labelSw() : range.label();
}

QList<ReportViewLogic::Chip> ReportViewLogic::chips(
    const ReportDateRange& selected, const QDateTime& now, bool swahili)
{
    struct Def {
        ReportPeriod period;
        const char* name;
    };
    // This is the display order, and the range bar pairs the results with its buttons by index.
    static const Def defs[] = {
        { ReportPeriod::thisMonth, "thisMonthPeriodButton" },
        { ReportPeriod::lastMonth, "lastMonthPeriodButton" },
        { ReportPeriod::thisQuarter, "thisQuarterPeriodButton" },
        { ReportPeriod::thisYear, "thisYearPeriodButton" },
        { ReportPeriod::custom, "customPeriodButton" },
    };
    QList<Chip> out;
    for (const Def& d : defs) {
        out.append(Chip { d.period, periodLabel(ReportDateRange::forPeriod(d.period, now), swahili),
            QString::fromLatin1(d.name), selected.period() == d.period });
    }
    return out;
}

ReportViewLogic::PickerBounds ReportViewLogic::customPickerBounds(const QDateTime& now)
{
    const QDate today = now.date();
    // On 15 May 2024 the limits are 1 January 2021 and 15 May 2024, and the picker opens on 1 to
    // 15 May.
    return { QDate(today.year() - 3, 1, 1), today, QDate(today.year(), today.month(), 1), today };
}

ReportDateRange ReportViewLogic::customRange(const QDate& start, const QDate& end)
{
    return ReportDateRange(start.startOfDay(), end.startOfDay(), ReportPeriod::custom);
}

QString ReportViewLogic::monthAbbreviation(int month)
{
    static const char* names[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
        "Oct", "Nov", "Dec" };
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString ReportViewLogic::dayText(const QDate& day)
{
    // Without zero padding: 5 March 2024 reads 5/3/2024.
    return QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
}

} // namespace kivora

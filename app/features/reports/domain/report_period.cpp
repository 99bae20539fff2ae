/*
 * Gives each reporting period a fixed identifier, an English label and a Swahili label. The three
 * switches are separate and have no default branch, so a new period must be added to each of them;
 * where it is left out, the final return gives an empty text.
 */
#include "features/reports/domain/report_period.h"

namespace kivora {

// Unlike the two label functions, this one has a text for custom as well.
QString reportPeriodText(ReportPeriod period)
{
    switch (period) {
    case ReportPeriod::today:
        return QStringLiteral("ReportPeriod.today");
    case ReportPeriod::thisWeek:
        return QStringLiteral("ReportPeriod.thisWeek");
    case ReportPeriod::thisMonth:
        return QStringLiteral("ReportPeriod.thisMonth");
    case ReportPeriod::lastMonth:
        return QStringLiteral("ReportPeriod.lastMonth");
    case ReportPeriod::thisQuarter:
        return QStringLiteral("ReportPeriod.thisQuarter");
    case ReportPeriod::thisYear:
        return QStringLiteral("ReportPeriod.thisYear");
    case ReportPeriod::custom:
        return QStringLiteral("ReportPeriod.custom");
    }
    // Reached only by a value outside the enumerators, such as a number cast to the enum.
    return {};
}

QString reportPeriodLabel(ReportPeriod period)
{
    switch (period) {
    case ReportPeriod::today:
        return QStringLiteral("Today");
    case ReportPeriod::thisWeek:
        return QStringLiteral("This Week");
    case ReportPeriod::thisMonth:
        return QStringLiteral("This Month");
    case ReportPeriod::lastMonth:
        return QStringLiteral("Last Month");
    case ReportPeriod::thisQuarter:
        return QStringLiteral("This Quarter");
    case ReportPeriod::thisYear:
        return QStringLiteral("This Year");
    case ReportPeriod::custom:
        // Goes on to the empty text. ReportDateRange::label writes out the dates for custom and
        // does not ask here.
        break;
    }
    return {};
}

// Must cover the same periods as reportPeriodLabel, because ReportDateRange::labelSw replaces only
// custom with dates.
QString reportPeriodLabelSw(ReportPeriod period)
{
    switch (period) {
    case ReportPeriod::today:
        return QStringLiteral("Leo");
    case ReportPeriod::thisWeek:
        return QStringLiteral("Wiki hii");
    case ReportPeriod::thisMonth:
        return QStringLiteral("Mwezi huu");
    case ReportPeriod::lastMonth:
        return QStringLiteral("Mwezi uliopita");
    case ReportPeriod::thisQuarter:
        return QStringLiteral("Robo hii");
    case ReportPeriod::thisYear:
        return QStringLiteral("Mwaka huu");
    case ReportPeriod::custom:
        break;
    }
    return {};
}

} // namespace kivora

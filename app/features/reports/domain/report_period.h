#pragma once

#include <QString>

namespace kivora {

// The kinds of reporting period. The order is part of the behaviour: chips, stored indexes and
// the range rules all go by it.
enum class ReportPeriod {
    today,
    thisWeek,
    thisMonth,
    lastMonth,
    thisQuarter,
    thisYear,
    custom,
};

// "ReportPeriod.thisMonth" and so on.
QString reportPeriodText(ReportPeriod period);

// Fixed labels of the named periods; custom has no fixed label (its range's dates stand for it),
// so these return the empty text for it.
QString reportPeriodLabel(ReportPeriod period);
QString reportPeriodLabelSw(ReportPeriod period);

} // namespace kivora

#pragma once

#include "features/reports/domain/report_date_range.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kivora {

// How a figure is coloured on the report screens.
enum class ReportTone { positive, negative, neutral };

class ReportViewLogic {
public:
    ReportViewLogic() = delete;

    // Zero or above is positive; below zero or not a number negative.
    static ReportTone signTone(double value);
    static bool isNonNegative(double value) { return signTone(value) == ReportTone::positive; }

    // The label in the interface language.
    static QString periodLabel(const ReportDateRange& range, bool swahili);

    struct Chip {
        ReportPeriod period;
        QString text;
        QString objectName;
        bool selected = false;
    };
    // This month, last month, this quarter, this year and custom, labelled at `now`; the custom
    // chip always reads this month's dates.
    static QList<Chip> chips(const ReportDateRange& selected, const QDateTime& now, bool swahili);

    // What the custom-range picker offers at `now`: from 1 January three years back to today,
    // opening on the first of this month to today.
    struct PickerBounds {
        QDate first;
        QDate last;
        QDate start;
        QDate end;
    };
    static PickerBounds customPickerBounds(const QDateTime& now);
    // The range stored for two picked days: whole days from 00:00.
    static ReportDateRange customRange(const QDate& start, const QDate& end);

    // "Jan" to "Dec", in both languages; empty outside 1 to 12.
    static QString monthAbbreviation(int month);
    // d/M/yyyy.
    static QString dayText(const QDate& day);
};

} // namespace kivora

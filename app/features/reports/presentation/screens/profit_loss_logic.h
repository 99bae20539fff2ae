/*
 * Declares the step between a profit and loss report and its screen: view() returns one plain View
 * holding display text, tones and chart values. The class can't be instantiated; its work is done
 * in static methods.
 */
#pragma once

#include "features/reports/domain/pnl_report.h"
#include "features/reports/presentation/widgets/report_view_logic.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace kivora {

// What the profit and loss screen shows of a report.
class ProfitLossLogic {
public:
    ProfitLossLogic() = delete;

    struct Line {
        QString label;
        QString value;
        bool operator==(const Line&) const = default;
    };
    struct View {
        QString revenue;
        QString expenses;
        QString netProfit;
        // The tone follows the sign of the raw figure, since the formatted text beside it no
        // longer carries a number to test.
        ReportTone netTone = ReportTone::positive;
        QString margin;
        ReportTone marginTone = ReportTone::positive;
        QString vatCollected;
        QString costOfGoods;
        QString grossProfit;
        QString invoiceCount;
        QList<Line> expenseLines; // the ten largest categories, largest first
        QString totalExpenses;
        // The six-month chart.
        QStringList months;
        // Plain amounts rather than text, because the chart scales them; matched by index with
        // months.
        QList<double> revenueBars;
        QList<double> expenseBars;
    };

    static View view(const PnlReport& report);
    static QList<Line> topCategories(const OrderedAmounts& byCategory, int count = 10);
};

} // namespace kivora

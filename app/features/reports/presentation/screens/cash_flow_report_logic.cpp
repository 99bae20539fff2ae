/*
 * Turns a cash flow report into the wording, bar values and list rows for the statement, keeping
 * no state between calls. The one sign test in isSurplus decides both the verdict and the plus
 * sign, so the two cannot disagree. rows and overflow share the shownLines limit, so the number
 * named as left over is what rows drops.
 */
#include "features/reports/presentation/screens/cash_flow_report_logic.h"

#include "core/services/localization_service.h"
#include "features/reports/domain/report_format.h"

#include <algorithm>
#include <cmath>

namespace kivora {

bool CashFlowReportLogic::isSurplus(const CashFlowReport& r)
{
    return ReportViewLogic::isNonNegative(r.netCashFlow);
}

QString CashFlowReportLogic::verdict(const CashFlowReport& r)
{
    return isSurplus(r) ? tr2("Positive \u2014 cash surplus", "Chanya \u2014 ziada ya pesa")
                        : tr2("Negative \u2014 cash deficit", "Hasi \u2014 upungufu wa pesa");
}

QString CashFlowReportLogic::netText(const CashFlowReport& r)
{
    return (isSurplus(r) ? QStringLiteral("+") : QString()) + formatCurrency(r.netCashFlow);
}

QList<double> CashFlowReportLogic::bars(const CashFlowReport& r)
{
    return { r.openingBalance, r.totalInflows, r.totalOutflows, r.closingBalance };
}

QStringList CashFlowReportLogic::barLabels()
{
    return { tr2("Opening", "Mwanzo"), tr2("Inflows", "Mapato"), tr2("Outflows", "Matumizi"),
        tr2("Closing", "Mwisho") };
}

double CashFlowReportLogic::axisTop(const CashFlowReport& r)
{
    double largest = 0;
    for (const double v : bars(r)) {
        // Infinity would stretch the axis without end, so it is left out along with NaN. Bars of
        // 100, 500, 650 and -50 give 650 * 1.2 = 780.
        if (std::isfinite(v))
            largest = std::max(largest, std::abs(v));
    }
    return largest * 1.2;
}

qsizetype CashFlowReportLogic::lineCount(const CashFlowReport& r, bool inflows)
{
    return std::count_if(r.lines.begin(), r.lines.end(),
        [inflows](const CashFlowLine& l) { return l.isInflow == inflows; });
}

QList<CashFlowReportLogic::Row> CashFlowReportLogic::rows(const CashFlowReport& r, bool inflows)
{
    QList<Row> out;
    for (const CashFlowLine& l : r.lines) {
        if (l.isInflow != inflows)
            continue;
        // Tested after the side filter, so lines of the other side do not use up the twenty.
        if (out.size() == shownLines)
            break;
        out.append({ LocalizationService::isSwahili() && !l.labelSw.isEmpty() ? l.labelSw : l.label, formatCurrency(l.amount),
            l.isInflow });
    }
    return out;
}

QString CashFlowReportLogic::overflow(const CashFlowReport& r, bool inflows)
{
    // 23 lines on one side leave 3; 20 or fewer give zero or less.
    const qsizetype more = lineCount(r, inflows) - shownLines;
    if (more <= 0)
        return {};
    return QStringLiteral("+ ") + QString::number(more) + u' '
        + tr2("more transactions", "miamala mingine");
}

} // namespace kivora

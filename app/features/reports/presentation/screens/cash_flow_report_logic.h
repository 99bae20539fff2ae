#pragma once

#include "features/reports/domain/cash_flow_report.h"
#include "features/reports/presentation/widgets/report_view_logic.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kivora {

// What the cash flow statement shows of a report.
class CashFlowReportLogic {
public:
    CashFlowReportLogic() = delete;

    static constexpr int shownLines = 20;

    // Zero or above is a surplus; below or not a number a deficit.
    static bool isSurplus(const CashFlowReport& report);
    static QString verdict(const CashFlowReport& report);
    // "+" and the amount for a surplus, the amount alone otherwise.
    static QString netText(const CashFlowReport& report);

    // The four bars: opening, inflows, outflows, closing.
    static QList<double> bars(const CashFlowReport& report);
    static QStringList barLabels();
    // 1.2 times the largest magnitude; 0 when all four are 0.
    static double axisTop(const CashFlowReport& report);

    struct Row {
        QString label;
        QString amount;
        bool isInflow = false;
        bool operator==(const Row&) const = default;
    };
    // The first twenty lines of one side, in their order.
    static QList<Row> rows(const CashFlowReport& report, bool inflows);
    static qsizetype lineCount(const CashFlowReport& report, bool inflows);
    // "+ 5 more transactions" / "+ 5 miamala mingine" past twenty; empty otherwise.
    static QString overflow(const CashFlowReport& report, bool inflows);
};

} // namespace kivora

#pragma once

#include "features/reports/domain/balance_sheet.h"
#include "features/reports/domain/vat_summary.h"
#include "features/reports/presentation/widgets/report_view_logic.h"

#include <QDate>
#include <QString>

namespace kivora {

class BalanceSheetLogic {
public:
    BalanceSheetLogic() = delete;

    // Assets less liabilities less equity under one shilling; a total that is not finite never
    // balances.
    static bool balances(const BalanceSheet& sheet);
    // "As of 17/12/2026" / "Hadi 17/12/2026".
    static QString asOf(const QDate& today);
    // Assets less liabilities, worked out here.
    static double assetsLessLiabilities(const BalanceSheet& sheet);
    static ReportTone equityTone(const BalanceSheet& sheet);
};

class VatSummaryLogic {
public:
    VatSummaryLogic() = delete;

    struct Net {
        bool payable = true; // 0 or more
        QString heading;
        QString line;
        QString amount; // the magnitude
    };
    static Net net(const VatSummary& summary);
    static QString banner(const QString& periodLabel);
};

} // namespace kivora

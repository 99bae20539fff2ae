/*
 * Works out the texts, tones and checks that the balance sheet and VAT views show, from the record
 * passed in and the current interface language. The functions keep no state, so they can be called
 * in any order.
 */
#include "features/reports/presentation/screens/balance_sheet_logic.h"

#include "core/services/localization_service.h"
#include "features/reports/domain/report_format.h"

#include <cmath>

namespace kivora {

bool BalanceSheetLogic::balances(const BalanceSheet& s)
{
    // Assets 1000, liabilities 400 and equity 599.5 differ by 0.5 and balance; with equity 599 the
    // difference is 1.0 and they do not.
    const double difference = std::abs(s.totalAssets - s.totalLiabilities - s.ownersEquity);
    return std::isfinite(difference) && difference < 1.0;
}

QString BalanceSheetLogic::asOf(const QDate& today)
{
    return tr2("As of ", "Hadi ") + ReportViewLogic::dayText(today);
}

double BalanceSheetLogic::assetsLessLiabilities(const BalanceSheet& s)
{
    return s.totalAssets - s.totalLiabilities;
}

ReportTone BalanceSheetLogic::equityTone(const BalanceSheet& s)
{
    return ReportViewLogic::signTone(s.ownersEquity);
}

VatSummaryLogic::Net VatSummaryLogic::net(const VatSummary& v)
{
    Net n;
    // Written as "not below zero" so that zero counts as payable.
    n.payable = !(v.netVat < 0);
    if (n.payable) {
        n.heading = tr2("NET VAT PAYABLE TO TRA", "VAT HALISI INAYOLIPWA KWA TRA");
        n.line = tr2("Amount to remit to TRA this period", "Kiasi cha kulipa TRA kipindi hiki");
    } else {
        n.heading = tr2("NET VAT REFUNDABLE", "VAT HALISI INAYORUDISHWA");
        n.line = tr2("Excess input VAT \u2014 claim refund from TRA",
            "VAT ya ziada ya input \u2014 dai kurejeshesha kutoka TRA");
    }
    // The heading already tells the direction, so the sign is dropped: -5000 shows as 5000
    // refundable.
    n.amount = formatCurrency(std::abs(v.netVat));
    return n;
}

QString VatSummaryLogic::banner(const QString& periodLabel)
{
    return tr2("TRA-compliant VAT report for period: ", "Ripoti ya VAT inayofuata TRA kwa kipindi: ")
        + periodLabel;
}

} // namespace kivora

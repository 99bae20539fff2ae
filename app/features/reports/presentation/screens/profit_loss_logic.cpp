/*
 * Turns a profit and loss report into the formatted strings, tones and bar values a screen can
 * draw, without touching a widget. view() passes the figures through the shared formatters and
 * takes its expense lines from topCategories().
 */
#include "features/reports/presentation/screens/profit_loss_logic.h"

#include "features/reports/domain/report_format.h"

#include <algorithm>

namespace kivora {

QList<ProfitLossLogic::Line> ProfitLossLogic::topCategories(const OrderedAmounts& byCategory, int count)
{
    QList<OrderedAmounts::Entry> entries = byCategory.entries();
    // Equal amounts keep the order the categories first appeared in.
    std::stable_sort(entries.begin(), entries.end(),
        [](const auto& a, const auto& b) { return a.second > b.second; });
    QList<Line> lines;
    // Categories past the count are dropped without a remainder line, so the lines may add up to
    // less than the total expenses. A count of 0 gives an empty list.
    for (qsizetype i = 0; i < entries.size() && i < count; ++i)
        lines.append({ entries.at(i).first, formatCurrency(entries.at(i).second) });
    return lines;
}

ProfitLossLogic::View ProfitLossLogic::view(const PnlReport& r)
{
    View v;
    v.revenue = formatCurrency(r.totalRevenue);
    v.expenses = formatCurrency(r.totalExpenses);
    v.netProfit = formatCurrency(r.netProfit);
    v.netTone = ReportViewLogic::signTone(r.netProfit);
    v.margin = formatPercent(r.profitMargin);
    v.marginTone = ReportViewLogic::signTone(r.profitMargin);
    v.vatCollected = formatCurrency(r.vatCollected);
    v.costOfGoods = formatCurrency(r.costOfGoodsSold);
    v.grossProfit = formatCurrency(r.grossProfit);
    v.invoiceCount = QString::number(r.invoiceCount);
    v.expenseLines = topCategories(r.expensesByCategory);
    v.totalExpenses = formatCurrency(r.totalExpenses);
    // The three lists grow together, one step per month, so the same index means the same month in
    // each.
    for (const PnlTrendMonth& m : r.monthlyTrend) {
        v.months << ReportViewLogic::monthAbbreviation(m.month);
        v.revenueBars << m.revenue;
        v.expenseBars << m.expenses;
    }
    return v;
}

} // namespace kivora

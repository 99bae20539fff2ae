#include "features/reports/domain/cash_flow_report.h"

#include "ledger/models/cash_account.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kivora {

double ReportCashMove::effectOn(const QString& account) const
{
    double effect = 0.0;
    if (kind != Kind::in && fromAccount == account) {
        effect -= amount;
    }
    if (kind != Kind::out && toAccount == account) {
        effect += amount;
    }
    return effect;
}

double accountOpeningBalance(
    const QString& accountId, double balanceToday, const ReportCashLedger& ledger)
{
    double moved = 0.0;
    for (const ReportCashMove& move : ledger.moves) {
        moved += move.effectOn(accountId);
    }
    return balanceToday - moved;
}

CashFlowReport computeCashFlowReport(
    const ReportCashLedger& ledger, const CashAccountList& accounts, const ReportDateRange& range)
{
    CashFlowReport report;
    // What every account moved, and how much of it came before the range.
    QHash<QString, double> moved;
    QHash<QString, double> movedBefore;
    const auto before = [&range](const std::optional<qint64>& dateMs) {
        return dateMs && !range.containsMs(*dateMs) && !range.endsBeforeMs(*dateMs);
    };
    std::vector<std::pair<qint64, const ReportCashMove*>> inRange;
    for (const ReportCashMove& move : ledger.moves) {
        const bool early = before(move.dateMs);
        for (const QString* account : { &move.fromAccount, &move.toAccount }) {
            if (account->isEmpty()) {
                continue;
            }
            const double effect = move.effectOn(*account);
            moved[*account] += effect;
            if (early) {
                movedBefore[*account] += effect;
            }
            if (move.fromAccount == move.toAccount) {
                break;
            }
        }
        // A transfer moves money between the business's own accounts: no cash comes or goes.
        if (move.dateMs && range.containsMs(*move.dateMs) && move.kind != ReportCashMove::Kind::transfer) {
            inRange.push_back({ *move.dateMs, &move });
        }
    }
    // Oldest first; the movements of one day in the order they were stored.
    std::stable_sort(inRange.begin(), inRange.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    report.lines.reserve(static_cast<qsizetype>(inRange.size()) + accounts.size());
    for (const auto& [dateMs, move] : inRange) {
        const bool in = move->kind == ReportCashMove::Kind::in;
        (in ? report.totalInflows : report.totalOutflows) += move->amount;
        report.lines.append({ move->amount, in, move->label });
    }
    QHash<QString, const ReportAccountStart*> starts;
    for (const ReportAccountStart& start : ledger.starts) {
        starts.insert(start.id, &start);
    }
    for (const CashAccount& account : accounts) {
        const ReportAccountStart* start = starts.value(account.id());
        const std::optional<qint64> activated = start ? start->activatedMs : std::nullopt;
        const double opening = account.balance() - moved.value(account.id());
        if (!activated || before(activated)) {
            report.openingBalance += opening + movedBefore.value(account.id());
        } else if (range.containsMs(*activated)) {
            report.openingBalance += movedBefore.value(account.id());
            if (opening != 0.0) {
                const QString label = QStringLiteral("Opening balance: ") + account.name();
                report.lines.append({ std::abs(opening), opening > 0.0, label });
                (opening > 0.0 ? report.totalInflows : report.totalOutflows) += std::abs(opening);
            }
        } else {
            report.openingBalance += movedBefore.value(account.id());
        }
    }
    report.netCashFlow = report.totalInflows - report.totalOutflows;
    report.closingBalance = report.openingBalance + report.netCashFlow;
    return report;
}

} // namespace kivora

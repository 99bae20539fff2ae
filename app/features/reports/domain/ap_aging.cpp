/*
 * Sorts what the business still owes by age, through the same buckets and place step as the
 * receivables. Each debt with an open payable amount becomes one entry; the others are passed
 * over.
 */
#include "features/reports/domain/aging_report.h"

#include "features/reports/domain/aging_detail.h"
#include "features/reports/domain/report_readers.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/models/debt.h"

namespace kivora {

using aging_detail::emptyReport;
using aging_detail::place;

ApAgingReport computeApAging(const DebtList& debts, const QDateTime& now)
{
    ApAgingReport report = emptyReport();
    for (const Debt& debt : debts) {
        const double open = payableOutstanding(debt);
        if (!(open > 0.0)) {
            continue;
        }
        // Aged by when it falls due; a debt without a due date from the day it was recorded.
        QString dateText = debt.dueDate();
        // A due date that is present but unreadable falls back just as a missing one does.
        // dateText changes along with it, so the entry shows the date its age was counted from.
        std::optional<QDateTime> date = readTimestamp(QVariant(dateText));
        if (!date) {
            dateText = debt.createdAt();
            date = readTimestamp(QVariant(dateText));
        }
        // With neither date readable there is no age, and the debt enters no bucket or total.
        if (!date) {
            continue;
        }
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), debt.id());
        entry.insert(QStringLiteral("recipient"), debt.partyName());
        entry.insert(QStringLiteral("category"), debt.invoiceRef());
        entry.insert(QStringLiteral("amount"), open);
        entry.insert(QStringLiteral("date"), dateText);
        entry.insert(QStringLiteral("status"), debt.status());
        place(report, std::move(entry), agingDays(*date, now), open);
    }
    return report;
}

} // namespace kivora

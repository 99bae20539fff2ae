/*
 * Sorts what customers still owe by the age of the amount in calendar days. computeArAging walks
 * the sales first and the receivable debts after them, turns each open amount into a map entry and
 * hands it to place, which picks one of four buckets and raises the totals. The order matters: the
 * debts are asked about after every sale has been shown to the shared OwingSaleRefs.
 */
#include "features/reports/domain/aging_report.h"

#include "features/reports/domain/aging_detail.h"
#include "features/reports/domain/report_readers.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/models/debt.h"
#include "ledger/receivables_owed.h"

namespace kivora {

namespace aging_detail {

AgingReport emptyReport()
{
    AgingReport report;
    report.bucket0To30.label = QStringLiteral("0\u201330 days");
    report.bucket31To60.label = QStringLiteral("31\u201360 days");
    report.bucket61To90.label = QStringLiteral("61\u201390 days");
    report.bucketOver90.label = QStringLiteral("90+ days");
    return report;
}

// The entry is the caller's copy, so adding the two keys leaves the source map as it was. Bucket
// total and totalOutstanding grow by the same amount here, which keeps the latter the sum of the
// four buckets.
void place(AgingReport& report, QVariantMap entry, qint64 ageDays, double amount)
{
    entry.insert(QStringLiteral("_ageDays"), static_cast<int>(ageDays));
    entry.insert(QStringLiteral("_amount"), amount);
    // Upper bounds belong to the younger bucket: 30 days stays in the first, 31 goes to the
    // second, 90 is still in the third and 91 is over 90.
    AgingBucket& bucket = ageDays > 90 ? report.bucketOver90
        : ageDays > 60                 ? report.bucket61To90
        : ageDays > 30                 ? report.bucket31To60
                                       : report.bucket0To30;
    bucket.items.append(std::move(entry));
    bucket.total += amount;
    report.totalOutstanding += amount;
}

} // namespace aging_detail

using aging_detail::emptyReport;
using aging_detail::place;

qint64 agingDays(const QDateTime& date, const QDateTime& now)
{
    // Calendar days in local time: yesterday at 23:00 is a day old at 01:00. A date still to
    // come is no age yet.
    const qint64 days = date.toLocalTime().date().daysTo(now.toLocalTime().date());
    return days > 0 ? days : 0;
}

ArAgingReport computeArAging(const ReportSaleList& allSales, const SaleMapList& maps,
    const QDateTime& now, const DebtList& debts)
{
    ArAgingReport report = emptyReport();
    OwingSaleRefs owing(debts);
    for (const ReportSale& sale : allSales) {
        // Comes before the skip below, so settled and undated sales are seen as well.
        owing.see(sale.number, sale.owed, sale.numberHash);
        if (!(sale.owed > 0.0) || !sale.agingDateMs) {
            continue;
        }
        QVariantMap entry;
        if (sale.mapIndex >= 0 && sale.mapIndex < maps.size()) {
            entry = maps[sale.mapIndex];
        } else {
            entry.insert(QStringLiteral("id"), sale.id);
            entry.insert(QStringLiteral("invoiceNumber"), sale.number);
            entry.insert(QStringLiteral("customerName"), sale.customer);
            entry.insert(QStringLiteral("status"), sale.status);
        }
        place(report, std::move(entry),
            agingDays(QDateTime::fromMSecsSinceEpoch(*sale.agingDateMs), now), sale.owed);
    }
    for (const Debt& debt : debts) {
        const double open = owing.besides(debt);
        // A debt whose recording time cannot be read is left out, so this total can be lower than
        // the receivables of the balance sheet, which need no date.
        const std::optional<QDateTime> recorded = readTimestamp(QVariant(debt.createdAt()));
        if (!(open > 0.0) || !recorded) {
            continue;
        }
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), debt.id());
        if (!debt.invoiceRef().isEmpty()) {
            entry.insert(QStringLiteral("invoiceNumber"), debt.invoiceRef());
        }
        entry.insert(QStringLiteral("customerName"), debt.partyName());
        entry.insert(QStringLiteral("status"), debt.status());
        place(report, std::move(entry), agingDays(*recorded, now), open);
    }
    return report;
}

} // namespace kivora

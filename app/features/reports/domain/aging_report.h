#pragma once

#include "features/reports/domain/report_inputs.h"
#include "features/reports/domain/report_sale.h"
#include "ledger/models/debt.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace kivora {

struct AgingBucket {
    QString label;
    QList<QVariantMap> items; // each with "_ageDays" (int) and "_amount" (double)
    double total = 0.0;
};

// Ages are counted back from `now`; not bound to the report range.
struct AgingReport {
    AgingBucket bucket0To30;
    AgingBucket bucket31To60;
    AgingBucket bucket61To90;
    AgingBucket bucketOver90;
    double totalOutstanding = 0.0;
};

using ArAgingReport = AgingReport;
using ApAgingReport = AgingReport;

// Calendar days in local time from `date` to `now`; 0 for a date ahead of now.
qint64 agingDays(const QDateTime& date, const QDateTime& now);

// What is still owed on each confirmed sale, aged from its sale date (else its due date). Each
// entry is a copy of the sale's map in `maps` (by ReportSale::mapIndex) with the two keys added.
// Receivable debts owed besides the sales (as the balance sheet counts them) follow, aged from
// the day they were recorded.
ArAgingReport computeArAging(const ReportSaleList& allSales, const SaleMapList& maps,
    const QDateTime& now, const DebtList& debts = {});

// Open payable debts, aged from their due date (else the day they were recorded).
ApAgingReport computeApAging(const DebtList& debts, const QDateTime& now);

} // namespace kivora

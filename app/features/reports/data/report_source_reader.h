#pragma once

#include "features/reports/domain/cash_flow_report.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_inputs.h"
#include "features/reports/domain/report_sale.h"
#include "features/reports/domain/vat_summary.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/debt.h"

#include <QDate>
#include <QList>
#include <QString>

#include <algorithm>
#include <limits>
#include <optional>

namespace kivora {

class Connection;

// Whether every record of a list has a date, and the earliest and the latest of them.
struct ReportDateSpan {
    bool allDated = true;
    qint64 firstMs = std::numeric_limits<qint64>::max();
    qint64 lastMs = std::numeric_limits<qint64>::min();

    void add(const std::optional<qint64>& dateMs)
    {
        if (!dateMs) {
            allDated = false;
            return;
        }
        firstMs = std::min(firstMs, *dateMs);
        lastMs = std::max(lastMs, *dateMs);
    }
    void add(const ReportDateSpan& other)
    {
        allDated = allDated && other.allDated;
        firstMs = std::min(firstMs, other.firstMs);
        lastMs = std::max(lastMs, other.lastMs);
    }
    // Whether `range` holds every record of a list that is not empty.
    bool within(const ReportDateRange& range) const
    {
        return allDated && firstMs <= lastMs && range.containsMs(firstMs) && range.containsMs(lastMs);
    }
};

// The lists every report starts from, read straight from one business's rows: sales and
// expenses as report records, newest created first; active stock items as maps, by name;
// cash accounts by name; debts. The dates of the sales and of the expenses, where known, save
// a range that holds them all a pass over the list.
struct ReportSources {
    ReportSaleList sales;
    ReportExpenseList expenses;
    ItemMapList items;
    CashAccountList accounts;
    ReportCashLedger cash;
    DebtList debts;
    // The VAT of the sales and expenses left out for being dated before `from`.
    VatTotals earlierVat;
    std::optional<ReportDateSpan> saleDates;
    std::optional<ReportDateSpan> expenseDates;
};

// Reads the rows without building the full records and maps the screens use: the reports need
// a few columns of every sale and expense, and going through the records costs many times more.
// Sale lines are read only when asked for: of the reports only the sales report reads them;
// their costs are read always.
//
// With a valid `from`, a sale or expense without a date on or after that local day is left out,
// unless it is a sale that may still owe money (receivables are as of now). Every report
// computed over the lists then gives what it gives over all rows, as long as `from` is no later
// than reportSourcesFrom() of its range.
// Sale lines are read only for sales dated on or after `from`: no range starts before it.
//
// A file of many sales is read in parts side by side, on read-only connections of its own
// beside `c`; `parts` sets how many (1: everything on `c`), 0 picks by the number of rows.
// Throws DatabaseException when a query fails.
ReportSources readReportSources(Connection& c, const QString& businessId, bool withSaleLines,
    const QDate& from = {}, int parts = 0);

// The first day any report over `range` at `now` reads: the range's start or the first month of
// the six-month trend, whichever is earlier. Invalid, meaning every row, for a range without a
// start or an end.
QDate reportSourcesFrom(const ReportDateRange& range, const QDateTime& now);

} // namespace kivora

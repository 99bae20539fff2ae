#pragma once

#include "features/debt/domain/models/debt.h"
#include "features/finance/domain/models/cash_account.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_inputs.h"
#include "features/reports/domain/report_sale.h"

#include <QDate>
#include <QList>
#include <QString>

namespace kivora {

class Connection;

// The lists every report starts from, read straight from one business's rows: sales and
// expenses as report records, newest created first; active stock items as maps, by name;
// cash accounts by name; debts.
struct ReportSources {
    ReportSaleList sales;
    ReportExpenseList expenses;
    ItemMapList items;
    CashAccountList accounts;
    DebtList debts;
};

// Reads the rows without building the full records and maps the screens use: the reports need
// a few columns of every sale and expense, and going through the records costs many times more.
// Sale lines are read only when asked for: of the reports only the sales report reads them.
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

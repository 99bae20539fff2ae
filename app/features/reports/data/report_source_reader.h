#pragma once

#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_inputs.h"
#include "features/reports/domain/report_sale.h"

#include <QList>
#include <QString>

namespace kivora {

class CashAccount;
class Connection;
class Debt;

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
// Throws DatabaseException when a query fails.
ReportSources readReportSources(Connection& c, const QString& businessId, bool withSaleLines);

} // namespace kivora

#pragma once

#include "features/debt/domain/models/debt.h"
#include "features/finance/domain/models/cash_account.h"
#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_inputs.h"
#include "features/reports/domain/report_sale.h"

#include <QString>

namespace kivora::bench {

// The sale maps as the sale list holds them: invoice rows with their lines made into invoice
// records and then into maps, newest created first.
SaleMapList loadSaleMaps(const QString& databasePath);

// What the reports read, straight from the rows: sales and expenses as report records, item
// maps. Sale lines are read only when asked for: of the reports only the sales report reads them.
struct ReportInputs {
    ReportSaleList sales;
    ReportExpenseList expenses;
    ItemMapList items;
    CashAccountList accounts;
    DebtList debts;
};

ReportInputs loadReportInputs(const QString& databasePath, bool withSaleLines);

} // namespace kivora::bench

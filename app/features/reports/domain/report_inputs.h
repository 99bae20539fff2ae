#pragma once

#include <QList>
#include <QVariantMap>

namespace kivora {

class CashAccount;
class Debt;
class Expense;

// The source lists every report starts from, as their lists hold them (newest first). A list
// still loading or failed is passed empty. Sales and expenses are read once into report records
// (reportSalesFromMaps, reportExpensesFrom), narrowed to the selected range (filterSalesInRange,
// filterExpensesInRange), and every report is one call over those lists and "now".
using SaleMapList = QList<QVariantMap>;
using ItemMapList = QList<QVariantMap>;
using ExpenseList = QList<Expense>;
using CashAccountList = QList<CashAccount>;
using DebtList = QList<Debt>;

} // namespace kivora

#pragma once

#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_inputs.h"
#include "features/reports/domain/report_sale.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/debt.h"

#include <QString>

namespace kivora::bench {

// The sale maps as the sale list holds them: invoice rows with their lines made into invoice
// records and then into maps, newest created first.
SaleMapList loadSaleMaps(const QString& databasePath);

} // namespace kivora::bench

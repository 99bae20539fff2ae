#pragma once

#include <QString>

namespace kivora {

// Report money: "TZS " and whole shillings with "," groups, rounded half away from zero; the
// minus sign follows the currency code ("TZS -1,235").
QString formatCurrency(double amount);

// One decimal and "%", no grouping: "33.3%".
QString formatPercent(double value);

} // namespace kivora

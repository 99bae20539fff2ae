#pragma once

#include "ledger/models/debt.h"

namespace kivora {

// What customers owe, one rule for every figure that shows it: each confirmed sale's unpaid
// remainder, and besides those the open receivable debts that are no owing sale's own (added
// by hand, or kept after their sale was settled another way).
struct ReceivablesOwed {
    // What is left of a debt of either kind: original less paid, never below 0; 0 once it is
    // paid or written off.
    static double openOf(const Debt& debt);
    // What a receivable debt is owed besides the sales: its open amount unless it carries the
    // number of a sale whose remainder is counted already (`ofACountedSale`); a debt without a
    // reference is no sale's. 0 for a payable.
    static double besides(const Debt& debt, bool ofACountedSale);
};

} // namespace kivora

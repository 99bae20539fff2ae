/*
 * Works out what customers owe besides their unpaid sales, without counting a sale's own debt
 * twice. OwingSaleRefs is built from the debts, then shown the sales through see, and only after
 * that pass does besides give final answers.
 */
#include "ledger/receivables_owed.h"

#include <algorithm>

namespace kivora {

double ReceivablesOwed::openOf(const Debt& debt)
{
    if (debt.isWrittenOff() || debt.status() == DebtStatus::paid || debt.status() == DebtStatus::writtenOff)
        return 0.0;
    const double open = debt.originalAmount() - debt.paidAmount();
    return open > 0.0 ? open : 0.0;
}

double ReceivablesOwed::besides(const Debt& debt, bool ofACountedSale)
{
    if (!debt.isReceivable() || (ofACountedSale && !debt.invoiceRef().isEmpty()))
        return 0.0;
    return openOf(debt);
}

OwingSaleRefs::OwingSaleRefs(const QList<Debt>& debts)
{
    for (const Debt& debt : debts) {
        if (debt.isReceivable()) {
            refs_.insert(debt.invoiceRef(), false);
            hashes_.push_back(hashOf(debt.invoiceRef()));
        }
    }
    std::sort(hashes_.begin(), hashes_.end());
}

void OwingSaleRefs::see(const QString& number, double owed, std::size_t numberHash)
{
    if (!(owed > 0.0) || refs_.isEmpty()) {
        return;
    }
    // hashOf sets the lowest bit, so a real hash is never 0 and 0 can mean "not kept". Different
    // numbers may share a hash, so a match is still confirmed by text below.
    if (numberHash != 0 && !std::binary_search(hashes_.begin(), hashes_.end(), numberHash)) {
        return;
    }
    if (const auto it = refs_.find(number); it != refs_.end()) {
        *it = true;
    }
}

double OwingSaleRefs::besides(const Debt& debt) const
{
    // A reference that no owing sale carried gives false, so its debt counts in full.
    return ReceivablesOwed::besides(debt, refs_.value(debt.invoiceRef()));
}

} // namespace kivora
